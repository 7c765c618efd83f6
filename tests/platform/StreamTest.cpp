#include "platform/Stream.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

TEST(StreamTest, MemoryStreamReadsWritesAndResizes) {
    TMemoryStream s;
    s.WriteString("hello");
    EXPECT_EQ(s.Position(), 5);
    s.SetPosition(1);
    char buf[3];
    EXPECT_EQ(s.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "ell");
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.Bytes(), "he");
    EXPECT_EQ(s.Read(buf, 3), 0);
}

TEST(StreamTest, FileErrorsNameThePathAndTheReason) {
    TempDir dir;
    const std::string missing = dir.File("missing.html");
    try {
        TFileStream f(missing, TFileMode::fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    const std::string nowhere = dir.File("no/such/dir.html");
    try {
        TFileStream f(nowhere, TFileMode::fmCreate);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + nowhere + "\". No such file or directory");
    }
}

TEST(StreamTest, GbkFileNamesAreStoredAsUtf8) {
    TempDir dir;
    const std::string gbkName = dir.File("\xD6\xD0.html");  // "中.html"
    {
        TFileStream f(gbkName, TFileMode::fmCreate);
        f.WriteString("x");
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File("\xE4\xB8\xAD.html")));
    EXPECT_EQ(ReadWholeFile(gbkName), "x");
    EXPECT_THROW(TFileStream(dir.File("\xFF.html"), TFileMode::fmCreate), ETextConversionError);
}

TEST(StreamTest, AtomicReplaceKeepsModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir.File("setfile.ini");
    ReplaceFileAtomically(path, "a=1\r\n", 0600);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ::chmod(path.c_str(), 0640);
    ReplaceFileAtomically(path, "a=2\r\n", 0600);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWholeFile(path), "a=2\r\n");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.File(""))) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_THROW(ReplaceFileAtomically(dir.File("none/x"), "y"), EFCreateError);
}

// Counts how often the storage moves while a stream grows.
struct GrowthRecord {
    int moves = 0;
    std::int64_t lastCapacity = -1;
    void Look(const TMemoryStream& s) {
        if (s.Capacity() != lastCapacity) {
            ++moves;
            lastCapacity = s.Capacity();
        }
    }
};

TEST(StreamTest, MemoryStreamGrowsGeometricallyByWritesAndByGrowingReservations) {
    // 1 MiB in 100-byte writes: a stream that grew to fit each write would move thousands of
    // times; doubling moves about twenty.
    TMemoryStream written;
    GrowthRecord writes;
    std::string expected;
    for (int i = 0; i < 10486; ++i) {
        const std::string piece(100, static_cast<char>('a' + i % 26));
        written.WriteString(piece);
        expected += piece;
        writes.Look(written);
    }
    EXPECT_EQ(written.Bytes(), expected);
    EXPECT_LE(writes.moves, 24);

    // One reservation per chunk of a chunked body, each a little further.
    TMemoryStream chunked;
    GrowthRecord reservations;
    for (int i = 1; i <= 1000; ++i) {
        chunked.Reserve(chunked.Position() + 1000);
        chunked.WriteString(std::string(1000, 'c'));
        reservations.Look(chunked);
    }
    EXPECT_EQ(chunked.Size(), 1000000);
    EXPECT_LE(reservations.moves, 24);
}

// Small rooms live on the heap, large ones in mappings of their own that grow by remapping:
// the content survives every kind of step between them, and the room handed out for direct
// filling is exactly where the next bytes belong.
TEST(StreamTest, MemoryStreamKeepsItsContentAcrossEveryKindOfGrowth) {
    TMemoryStream s;
    std::string expected;
    unsigned char next = 0;
    auto pattern = [&](std::size_t n) {
        std::string bytes(n, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(next++ * 7 + 3);
        }
        return bytes;
    };
    // Writes, direct fills and zero-filling resizes, from a few bytes to several mapped MiB.
    for (std::size_t n = 1; expected.size() < (12u << 20); n = n * 3 + 1) {
        const std::string written = pattern(n);
        s.WriteString(written);
        expected += written;
        const std::string filled = pattern(n + 5);
        std::span<char> room = s.AppendRoom(static_cast<std::int64_t>(filled.size()) + 100);
        ASSERT_EQ(room.size(), filled.size() + 100);
        std::copy(filled.begin(), filled.end(), room.begin());
        s.AppendFilled(static_cast<std::int64_t>(filled.size()));
        expected += filled;
        s.SetSize(s.Size() + 3);
        s.SetPosition(s.Size());
        expected.append(3, '\0');
        ASSERT_TRUE(s.Bytes() == expected) << "after growing to " << expected.size();
        ASSERT_EQ(s.Position(), s.Size());
    }
    // No room away from the end; shrinking keeps the front.
    s.SetPosition(1);
    EXPECT_TRUE(s.AppendRoom(10).empty());
    s.SetSize(5);
    EXPECT_TRUE(s.Bytes() == expected.substr(0, 5));
    // Taken, the storage is given back and the stream starts again from nothing.
    TMemoryStream large(expected);
    EXPECT_TRUE(large.TakeBytes() == expected);
    EXPECT_EQ(large.Capacity(), 0);
    large.WriteString("again");
    EXPECT_TRUE(large.Bytes() == "again");
}

// Memory readied ahead of the content is set up a step at a time and never further than asked
// past the content, so a large room the content never reaches is not made resident.
TEST(StreamTest, MemoryReadiedAheadStaysWithinItsLeadAndKeepsTheContent) {
    constexpr std::int64_t kMiB = 1 << 20;
    const long page = ::sysconf(_SC_PAGESIZE);
    TMemoryStream s;
    s.Reserve(32 * kMiB);
    s.WriteString(std::string(kMiB / 2, 'x'));
    auto resident = [&](std::int64_t offset) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(s.Bytes().data()) +
                                       static_cast<std::uintptr_t>(offset);
        unsigned char state = 0;
        EXPECT_EQ(
            ::mincore(reinterpret_cast<void*>(address & ~static_cast<std::uintptr_t>(page - 1)),
                      static_cast<size_t>(page), &state),
            0);
        return (state & 1) != 0;
    };
    int steps = 0;
    while (s.ReadyAhead(4 * kMiB)) {
        ++steps;
        ASSERT_LT(steps, 100) << "readying never ends";
    }
    EXPECT_GE(steps, 2) << "one step readies at most 2 MiB";
    EXPECT_TRUE(resident(kMiB / 2 + 4 * kMiB - page));
    EXPECT_FALSE(resident(kMiB / 2 + 4 * kMiB + 2 * kMiB)) << "readied past the lead";
    EXPECT_TRUE(s.Bytes() == std::string(kMiB / 2, 'x'));
    // Once the content has moved on, the lead moves with it.
    s.WriteString(std::string(8 * kMiB, 'y'));
    EXPECT_TRUE(s.ReadyAhead(4 * kMiB));
    // A small stream has nothing to ready.
    TMemoryStream small("abc");
    EXPECT_FALSE(small.ReadyAhead(4 * kMiB));
}

TEST(StreamTest, MemoryStreamReservationKeepsContentSizeAndPositionAndIsTakenOnce) {
    TMemoryStream s("abc");
    s.SetPosition(1);
    s.Reserve(1 << 20);
    EXPECT_EQ(s.Bytes(), "abc");
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Position(), 1);
    const std::int64_t room = s.Capacity();
    EXPECT_GE(room, 1 << 20);
    s.SetPosition(3);
    for (int i = 0; i < 1000; ++i) {
        s.WriteString(std::string(1000, 'x'));
    }
    EXPECT_EQ(s.Capacity(), room) << "writes within the reservation never move the storage";
    s.Reserve(10);
    EXPECT_EQ(s.Capacity(), room) << "a smaller reservation never shrinks";
}

TEST(StreamTest, MemoryStreamWritesOverwriteExtendAndFillAGapWithZeros) {
    struct Case {
        std::string start;
        std::int64_t position;
        std::string write;
        std::string result;
    };
    const Case cases[] = {
        {"abcdef", 2, "XY", "abXYef"},                // inside
        {"abcdef", 4, "XYZ", "abcdXYZ"},              // across the end
        {"abc", 3, "XYZ", "abcXYZ"},                  // at the end
        {"ab", 4, "XY", std::string("ab\0\0XY", 6)},  // past the end
        {"", 0, "", ""},                              // nothing
    };
    for (const auto& c : cases) {
        TMemoryStream s(c.start);
        s.SetPosition(c.position);
        s.WriteString(c.write);
        EXPECT_EQ(s.Bytes(), c.result) << c.start << " @" << c.position << " + " << c.write;
        EXPECT_EQ(s.Position(), c.position + static_cast<std::int64_t>(c.write.size()));
    }
}

TEST(StreamTest, TakingTheBytesEmptiesTheStream) {
    TMemoryStream s("page");
    EXPECT_EQ(s.TakeBytes(), "page");
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    s.WriteString("next");
    EXPECT_EQ(s.Bytes(), "next");
}

int EntriesIn(const std::string& directory) {
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(directory)) {
        ++entries;
    }
    return entries;
}

TEST(StreamTest, AReplacingStreamTakesThePlaceOfTheFileOnlyWhenCommitted) {
    TempDir dir;
    const std::string path = dir.File("index.html");
    ReplaceFileAtomically(path, "old page");
    ::chmod(path.c_str(), 0640);
    {
        TReplacingFileStream page(path);
        page.WriteString("half a new pa");
        EXPECT_EQ(ReadWholeFile(path), "old page") << "nothing shows before the commit";
        EXPECT_EQ(EntriesIn(dir.File("")), 2);
    }
    EXPECT_EQ(ReadWholeFile(path), "old page") << "dropped without a commit";
    EXPECT_EQ(EntriesIn(dir.File("")), 1) << "the temporary file is gone";
    {
        TReplacingFileStream page(path);
        page.WriteString("new page, longer than the old one");
        page.SetSize(8);  // a redirect's body is dropped like this before the next one
        page.SetPosition(8);
        page.WriteString("!");
        page.Commit();
        EXPECT_THROW(page.WriteString("late"), EWriteError);
    }
    EXPECT_EQ(ReadWholeFile(path), "new page!");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";
    EXPECT_EQ(EntriesIn(dir.File("")), 1);
}

// A page of several megabytes, written in the pieces a download brings, replaces the file
// whole whether it waits for the disk or not (a scratch file does not).
TEST(StreamTest, ALargeReplacementIsExactForBothKinds) {
    TempDir dir;
    std::string body;
    for (int line = 0; body.size() < 9u * 1024 * 1024 + 333; ++line) {
        body += "<p>line " + std::to_string(line) + "</p>\r\n";
    }
    for (const TReplacement replacement : {TReplacement::Durable, TReplacement::Scratch}) {
        SCOPED_TRACE(replacement == TReplacement::Durable ? "durable" : "scratch");
        const std::string path = dir.File("newweb.html");
        ReplaceFileAtomically(path, "old page");
        {
            TReplacingFileStream page(path, 0644, replacement);
            for (size_t at = 0; at < body.size(); at += 32768) {
                const std::string_view piece =
                    std::string_view(body).substr(at, std::min<size_t>(32768, body.size() - at));
                page.Write(piece.data(), static_cast<std::int64_t>(piece.size()));
            }
            EXPECT_EQ(ReadWholeFile(path), "old page");
            page.Commit();
        }
        EXPECT_EQ(ReadWholeFile(path), body);
        EXPECT_EQ(EntriesIn(dir.File("")), 1);
    }
}

TEST(StreamTest, AReplacingStreamThatCannotBeCreatedNamesTheTarget) {
    TempDir dir;
    const std::string path = dir.File("none/index.html");
    try {
        TReplacingFileStream page(path);
        FAIL();
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + path + "\". No such file or directory");
    }
}

// A full disk was once reported as "Cannot read file ... Bad file descriptor": the failed write
// closed the descriptor, and the reader that trimmed the stream afterwards met only that. The
// write's own error is what every later use of the stream reports, and the room is given back.
TEST(StreamTest, AFullDiskIsReportedAsSuchByEveryLaterUseOfTheStream) {
    SmallTmpfs disk(64 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string page(32 * 1024, 'p');
    for (const TReplacement replacement : {TReplacement::Durable, TReplacement::Scratch}) {
        SCOPED_TRACE(replacement == TReplacement::Durable ? "durable" : "scratch");
        const std::string path = disk.File("index.html");
        ReplaceFileAtomically(path, "old page");
        const std::string full = "Cannot write file \"" + path + "\". No space left on device";
        TReplacingFileStream stream(path, 0644, replacement);
        try {
            for (int piece = 0; piece < 8; ++piece) {
                stream.WriteString(page);
            }
            FAIL() << "256 KiB fit on a 64 KiB file system";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message(), full);
        }
        char byte = 0;
        const std::pair<const char*, std::function<void()>> uses[] = {
            {"Size", [&] { stream.Size(); }},
            {"SetSize", [&] { stream.SetSize(0); }},
            {"Read", [&] { stream.Read(&byte, 1); }},
            {"Write", [&] { stream.WriteString("more"); }},
            {"Commit", [&] { stream.Commit(); }},
            {"CommitAndKeepOpen", [&] { stream.CommitAndKeepOpen(); }},
        };
        for (const auto& [name, use] : uses) {
            try {
                use();
                ADD_FAILURE() << name << " worked on a stream whose write failed";
            } catch (const EWriteError& e) {
                EXPECT_EQ(e.Message(), full) << name;
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": " << e.what();
            }
        }
        EXPECT_EQ(ReadWholeFile(path), "old page");
        EXPECT_EQ(EntriesIn(disk.Path()), 1) << "the temporary file is gone";
        // Its room is back: a page that fits is written.
        ReplaceFileAtomically(path, std::string(40 * 1024, 'n'));
        EXPECT_EQ(ReadWholeFile(path).size(), 40u * 1024);
    }
}

TEST(StreamTest, AFullDiskFailsAnAtomicReplacementWithTheSystemsOwnText) {
    SmallTmpfs disk(64 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Reason();
    }
    const std::string path = disk.File("setfile.ini");
    ReplaceFileAtomically(path, "[S]\r\nk=old\r\n");
    try {
        ReplaceFileAtomically(path, std::string(128 * 1024, 'x'));
        FAIL() << "128 KiB fit on a 64 KiB file system";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Cannot write file \"" + path + "\". No space left on device");
    }
    EXPECT_EQ(ReadWholeFile(path), "[S]\r\nk=old\r\n");
    EXPECT_EQ(EntriesIn(disk.Path()), 1);
}

}  // namespace
}  // namespace velomaris

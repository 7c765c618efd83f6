/*
 * Writes timestamped one-line log entries, to an optional echo stream and to a file that is
 * renamed to ".1" when it would grow past a size limit. Before writing, each entry has the secret
 * masked, its line breaks folded, and GBK text turned into UTF-8. All fields are guarded by
 * mutex_; WriteLine, AppendToFile and Stamp expect the caller to hold it already. ProgramLog is
 * the shared instance, and ScopedLogFile points it at a file and clock and restores the previous
 * path afterwards.
 */
#include "platform/Log.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <typeinfo>

#include "platform/Clock.h"
#include "platform/Exception.h"
#include "platform/Text.h"

namespace velomaris {

namespace {

// GBK to UTF-8 for the log; a byte that does not convert (a server's reply in another code
// page) is written as \xHH rather than losing the line.
std::string LogText(std::string_view gbk) {
    try {
        return GbkToUtf8(gbk);
    } catch (const ETextConversionError&) {
    }
    std::string out;
    for (const char c : gbk) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            char escaped[5];
            // "\xHH" is four characters plus the NUL, hence five bytes.
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

// One line: CR and LF runs become one blank, trailing blanks go.
std::string OneLine(std::string_view text) {
    std::string out;
    bool inBreak = false;
    // Each run of CR and LF becomes one blank: "a\r\n\r\nb\n" gives "a b " and then loses the
    // trailing blank.
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!inBreak) {
                out += ' ';
            }
            inBreak = true;
            continue;
        }
        inBreak = false;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::string Redacted(std::string text, const std::string& secret) {
    // Secrets shorter than 3 bytes are left in the text.
    if (secret.size() < 3) {
        return text;
    }
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
    return text;
}

}  // namespace

void TLog::OpenFile(std::string osPath, std::uint64_t rotateBytes) {
    // An empty path stops file output. Clearing failureReported_ lets the new file's first failure
    // be reported.
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = std::move(osPath);
    rotateBytes_ = rotateBytes;
    failureReported_ = false;
}

bool TLog::HasFile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !path_.empty();
}

std::string TLog::FilePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

void TLog::EchoTo(std::ostream* stream) {
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = stream;
}

void TLog::SetClock(const Clock* clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = clock;
}

void TLog::SetSecret(std::string gbkSecret) {
    std::lock_guard<std::mutex> lock(mutex_);
    secret_ = std::move(gbkSecret);
}

std::string TLog::Redact(std::string_view text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return Redacted(std::string(text), secret_);
}

std::string TLog::Stamp() const {
    static const RealClock systemClock;
    // Without a clock set, the system clock is used. This reads clock_ under the lock its callers
    // hold.
    const Clock& clock = clock_ != nullptr ? *clock_ : systemClock;
    return LocalIsoTime(clock, clock.UtcNowMs());
}

void TLog::Write(std::string_view gbkText) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Redaction runs on the raw GBK bytes, before breaks are folded and the text is converted.
    WriteLine(LogText(OneLine(Redacted(std::string(gbkText), secret_))));
}

void TLog::WriteUtf8(std::string_view utf8Text) {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteLine(OneLine(Redacted(std::string(utf8Text), secret_)));
}

void TLog::WriteLine(const std::string& utf8Text) {
    // With no file and no echo stream, the entry is dropped without reading the clock.
    if (path_.empty() && echo_ == nullptr) {
        return;
    }
    const std::string line = Stamp() + " " + utf8Text + "\n";
    if (echo_ != nullptr) {
        *echo_ << line << std::flush;
    }
    if (!path_.empty()) {
        AppendToFile(line);
    }
}

void TLog::AppendToFile(const std::string& line) {
    struct stat st {};
    // The file rotates only when it is not empty and this line would push it past the limit. With
    // a limit of 1000, a size of 990 and a 20-byte line, it rotates. An empty file takes even an
    // oversized line.
    if (::stat(path_.c_str(), &st) == 0 && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) + line.size() > rotateBytes_) {
        // The previous old file goes; a failed rename only lets the file grow on.
        ::rename(path_.c_str(), (path_ + ".1").c_str());
    }
    // The file is reopened for each line with O_APPEND, so a renamed or removed file is recreated,
    // with mode 0600.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    bool written = false;
    if (fd >= 0) {
        written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
    }
    // Only the first failure after each OpenFile reaches stderr.
    if (!written && !failureReported_) {
        failureReported_ = true;
        std::cerr << "velomaris: cannot write the log " << path_ << ": " << std::strerror(errno)
                  << std::endl;
    }
}

TLog& ProgramLog() {
    static TLog log;
    return log;
}

void LogEvent(std::string_view gbkText) {
    ProgramLog().Write(gbkText);
}

std::string DescribeFailure(const std::exception& failure) {
    const char* mangled = typeid(failure).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    // The mangled name is kept when demangling fails. The namespace is cut, so
    // "velomaris::EWriteError" becomes "EWriteError".
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    if (const std::size_t colons = name.rfind("::"); colons != std::string::npos) {
        name.erase(0, colons + 2);
    }
    // The program's own exceptions give Message(); others give what().
    const auto* own = dynamic_cast<const Exception*>(&failure);
    return name + ": " + (own != nullptr ? own->Message() : std::string(failure.what()));
}

ScopedLogFile::ScopedLogFile(std::string osPath, const Clock* clock, std::uint64_t rotateBytes)
    : previousPath_(ProgramLog().FilePath()) {
    ProgramLog().OpenFile(std::move(osPath), rotateBytes);
    ProgramLog().SetClock(clock);
}

ScopedLogFile::~ScopedLogFile() {
    // The clock and secret are cleared rather than restored; only the earlier path comes back.
    ProgramLog().SetClock(nullptr);
    ProgramLog().SetSecret(std::string());
    ProgramLog().OpenFile(previousPath_);
}

}  // namespace velomaris

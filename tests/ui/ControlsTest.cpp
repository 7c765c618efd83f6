/*
 * Checks the control layer under a headless harness: click, show, hide and close events, a form's
 * list of its components, list index bounds, keyboard editing of combo boxes, line-break handling,
 * memo loading and saving, and the tray icon. The keyboard cases run a key filter, a byte limit
 * and GBK double-byte text together, because the cursor and selection rules depend on all three at
 * once. Every control in the fixture tests is owned by the fixture's form, so the form's component
 * list follows the lifetime of each control. The table-driven cases print the row name or the
 * input size when they fail.
 */
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Memo.h"
#include "tests/support/HeadlessHarness.h"
#include "tests/support/TempDir.h"

namespace velomaris {
namespace {

// Gives each test a fresh harness and one main form, so no state carries over between tests.
class ControlsTest : public ::testing::Test {
protected:
    HeadlessHarness harness;
    // Members are built in declaration order, so the harness exists before its application is
    // asked to create the form; swapping these two fields would use an unconstructed harness.
    TForm& form = harness.App().CreateForm<TForm>("Form1", "Main");
};

// Click runs OnClick directly: neither the enabled nor the visible flag stops it.
TEST_F(ControlsTest, ClickRunsTheHandlerOfDisabledAndHiddenControls) {
    TButton button(&form, "Button10", "step");
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    button.SetEnabled(false);
    button.SetVisible(false);
    button.Click();
    TMenuItem item(&form, "N4", "show");
    item.SetEnabled(false);
    item.Click();  // no handler: nothing happens
    // Only the button's handler counts, so the menu item's click without a handler neither throws
    // nor runs anything else.
    EXPECT_EQ(clicks, 1);
}

// OnShow fires after the form is already visible, and only on a hidden-to-visible change.
TEST_F(ControlsTest, TheFormShowEventRunsOnlyWhenAHiddenFormBecomesVisible) {
    std::vector<std::string> events;
    form.OnShow = [&] { events.push_back(form.Visible() ? "show (visible)" : "show (hidden)"); };
    form.OnHide = [&] { events.push_back("hide"); };
    form.Show();
    form.Show();
    form.SetVisible(true);
    form.Hide();
    form.Hide();
    form.Show();
    // Show fires, the second Show and SetVisible(true) change nothing, Hide fires, the second Hide
    // changes nothing, and the last Show fires again, which gives three events.
    EXPECT_EQ(events, (std::vector<std::string>{"show (visible)", "hide", "show (visible)"}));
}

// OnCloseQuery sets the flag that Close returns, and the form is hidden only when that flag is
// true.
TEST_F(ControlsTest, ARefusedCloseRequestKeepsTheFormAndAnAcceptedOneHidesIt) {
    form.Show();
    bool allow = false;
    form.OnCloseQuery = [&](bool& canClose) { canClose = allow; };
    EXPECT_FALSE(form.Close());
    EXPECT_TRUE(form.Visible());
    allow = true;
    EXPECT_TRUE(form.Close());
    EXPECT_FALSE(form.Visible());
}

// A component that is destroyed leaves its owner's list, so Label1 is no longer there and the
// positions of the others do not shift.
TEST_F(ControlsTest, AFormListsItsComponentsInCreationOrder) {
    TButton a(&form, "Button1");
    TEdit b(&form, "Edit1");
    {
        TLabel gone(&form, "Label1");
        EXPECT_EQ(form.FindComponent("Label1"), &gone);
    }
    TMemo c(&form, "Memo5");
    // There are three entries and not four, because the label was removed when its scope ended.
    ASSERT_EQ(form.Components().size(), 3u);
    EXPECT_EQ(form.Components()[0], &a);
    EXPECT_EQ(form.Components()[1], &b);
    EXPECT_EQ(form.Components()[2], &c);
    EXPECT_EQ(form.FindComponent("Edit1"), &b);
    EXPECT_EQ(form.FindComponent("Label1"), nullptr);
}

// Valid indexes run from -1 to the item count minus 1. With three items, 3 and -2 throw EListError
// and the old index is kept.
TEST_F(ControlsTest, ListIndexesOutsideTheItemsAreRefused) {
    TComboBox combo(&form, "sComboBox1");
    combo.SetItems({"00", "01", "02"});
    combo.SetItemIndex(2);
    EXPECT_EQ(combo.Text(), "02");
    EXPECT_THROW(combo.SetItemIndex(3), EListError);
    EXPECT_THROW(combo.SetItemIndex(-2), EListError);
    EXPECT_EQ(combo.ItemIndex(), 2);
    // -1 clears the selection but does not clear the text, which keeps "02".
    combo.SetItemIndex(-1);
    EXPECT_EQ(combo.Text(), "02");

    TPageControl pages(&form, "sPageControl1", {"FTP", "WEB"});
    pages.SetActivePageIndex(1);
    EXPECT_EQ(pages.ActivePageIndex(), 1);
    try {
        pages.SetActivePageIndex(2);
        FAIL() << "no exception";
    } catch (const EListError& e) {
        // The message carries the refused index, here 2 for two pages.
        EXPECT_EQ(e.Message(), "List index out of bounds (2)");
    }
    EXPECT_EQ(pages.ActivePageIndex(), 1);
}

// The keys of the update settings' interval box: backspace and digits, at most two bytes.
void DigitsOnly(char& key) {
    // A filter refuses a key by setting it to '\0'. Backspace passes through so that deleting
    // still works.
    if (key != kBackspaceKey && (key < '0' || key > '9')) {
        key = '\0';
    }
}

TEST_F(ControlsTest, KeysGoInAtTheCursorAndReplaceTheSelectionUnderTheFilterAndTheLimit) {
    constexpr char kBs = kBackspaceKey;
    struct Row {
        const char* name;
        std::string text;
        size_t selStart;
        size_t selLength;
        std::string typed;  // one KeyPressAt per byte when it has one byte, else TypeTextAt
        std::string result;
        size_t cursor;
    };
    // For example, the "over the limit" row types "2" into "15" with a limit of 2; three bytes
    // would be too many, so the text stays "15" with the cursor at 0.
    const Row rows[] = {
        {"backspace at the end", "15", 2, 0, {kBs}, "1", 1},
        {"backspace inside", "15", 1, 0, {kBs}, "5", 0},
        {"backspace at the start", "15", 0, 0, {kBs}, "15", 0},
        {"backspace removes the selection", "15", 0, 2, {kBs}, "", 0},
        {"select all then type", "15", 0, 2, "3", "3", 1},
        {"select all then type two", "15", 0, 2, "42", "42", 2},
        {"over the limit at the start", "15", 0, 0, "2", "15", 0},
        {"home then type after a backspace", "5", 0, 0, "2", "25", 1},
        {"appending still works", "0", 1, 0, "5", "05", 2},
        {"a refused key keeps the selection", "15", 0, 2, "x", "15", 0},
        {"refused keys are skipped in typed text", "15", 0, 2, "x25", "25", 2},
        {"a selection past the end is clipped", "1", 0, 99, "7", "7", 1},
        {"pasted text stops at the limit", "", 0, 0, "1234", "12", 2},
    };
    for (const Row& row : rows) {
        // A fresh combo for each row, so one row's text, limit or filter cannot leak into the
        // next.
        TComboBox combo(&form, "sComboBox3");
        combo.SetMaxLength(2);
        combo.OnKeyPress = DigitsOnly;
        combo.SetText(row.text);
        const size_t cursor = row.typed.size() == 1
                                  ? combo.KeyPressAt(row.typed[0], row.selStart, row.selLength)
                                  : combo.TypeTextAt(row.typed, row.selStart, row.selLength);
        EXPECT_EQ(combo.Text(), row.result) << row.name;
        EXPECT_EQ(cursor, row.cursor) << row.name;
    }
}

TEST_F(ControlsTest, EditingAtTheCursorKeepsDoubleByteCharactersWhole) {
    const std::string zhong = "\xD6\xD0";  // a GBK character whose bytes are no ASCII
    const std::string kun = "\x81\x5C";    // one whose trail byte looks like a backslash
    TComboBox combo(&form, "sComboBox1");
    combo.SetMaxLength(6);
    combo.SetText(zhong + "a" + kun);
    // The cursor after the trail byte of the last character: backspace takes both bytes.
    EXPECT_EQ(combo.KeyPressAt(kBackspaceKey, 5, 0), 3u);
    // Backspace removed both bytes of the last character, which leaves 3 of the 5 bytes.
    EXPECT_EQ(combo.Text(), zhong + "a");
    // A cursor inside a character stands at its start.
    EXPECT_EQ(combo.KeyPressAt('b', 1, 0), 1u);
    // Offset 1 falls inside the first character, so 'b' goes in at 0 and the cursor returns as 1.
    EXPECT_EQ(combo.Text(), "b" + zhong + "a");
    // A selection that ends inside a character takes the whole character.
    EXPECT_EQ(combo.TypeTextAt(kun, 1, 1), 3u);
    // The selection [1,2) ends inside a character, so it widens to [1,3) and is replaced by the
    // two bytes of kun, with the cursor at 3.
    EXPECT_EQ(combo.Text(), "b" + kun + "a");
    // A double-byte character that would pass the limit is refused whole.
    EXPECT_EQ(combo.TypeTextAt(zhong + zhong, 4, 0), 6u);
    // At offset 4 only 2 of the 6 bytes are free: the first character fits and the second is
    // refused whole, not split. The cursor ends at 6.
    EXPECT_EQ(combo.Text(), "b" + kun + "a" + zhong);
}

TEST_F(ControlsTest, ABackspaceTheFilterDiscardsRemovesNothing) {
    TComboBox combo(&form, "sComboBox2");
    combo.OnKeyPress = [](char& key) { key = '\0'; };
    combo.SetText("15");
    // The filter discarded the backspace, so the selection 0..2 stays and the cursor returns at
    // its start, 0.
    EXPECT_EQ(combo.KeyPressAt(kBackspaceKey, 0, 2), 0u);
    combo.KeyPress(kBackspaceKey);
    EXPECT_EQ(combo.Text(), "15");
}

// Lone CR and lone LF each become CRLF, an existing CRLF stays as one pair, and the bytes around
// them are kept.
TEST(AdjustLineBreaksTest, TurnsLoneCrAndLoneLfIntoCrLf) {
    struct Row {
        std::string in;
        std::string out;
    };
    // "\n\r" is a lone LF followed by a lone CR, which gives two pairs. In "\r\r\n" the first CR
    // is lone and the rest is already a pair.
    const Row rows[] = {
        {"", ""},
        {"no breaks", "no breaks"},
        {"a\r\nb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"\n\r", "\r\n\r\n"},
        {"\r\r\n", "\r\n\r\n"},
        {"\r\n\n", "\r\n\r\n"},
        {"end\n", "end\r\n"},
        {"end\r", "end\r\n"},
        {std::string("nul\0\nbyte", 9), std::string("nul\0\r\nbyte", 10)},
        {"\xD6\xD0\n\xCE\xC4", "\xD6\xD0\r\n\xCE\xC4"},
    };
    for (const Row& row : rows) {
        // Only the size is printed, since the inputs hold control and NUL bytes.
        EXPECT_EQ(AdjustLineBreaks(row.in), row.out) << "input size " << row.in.size();
    }
}

// Line breaks are adjusted only when a file is loaded; SetText and SaveToFile leave the bytes as
// they are.
TEST_F(ControlsTest, AMemoNormalisesLineBreaksOnLoadOnlyAndSavesItsTextUnchanged) {
    TempDir dir;
    dir.Write("page.html", "<html>\n<body>\rx</body>\r\n</html>");
    TMemo memo(&form, "Memo5", "Memo5");
    memo.LoadFromFile(dir.File("page.html"));
    EXPECT_EQ(memo.Text(), "<html>\r\n<body>\r\nx</body>\r\n</html>");

    memo.SetText("a\nb\r");
    EXPECT_EQ(memo.Text(), "a\nb\r");
    memo.SaveToFile(dir.File("out.html"));
    EXPECT_EQ(dir.Read("out.html"), "a\nb\r");
}

TEST_F(ControlsTest, AMemoThatCannotLoadKeepsItsTextAndRaises) {
    TempDir dir;
    TMemo memo(&form, "Memo5", "built-in");
    try {
        memo.LoadFromFile(dir.File("checkweb.html"));
        FAIL() << "no exception";
    } catch (const EFOpenError& e) {
        // Only the quoted path at the start is matched, because text from the system may follow
        // it.
        EXPECT_NE(e.Message().find("Cannot open file \"" + dir.File("checkweb.html") + "\". "),
                  std::string::npos)
            << e.Message();
    }
    // A failed load leaves the earlier text in place.
    EXPECT_EQ(memo.Text(), "built-in");
}

TEST_F(ControlsTest, TheTrayIconRecordsItsRegistration) {
    TTrayIcon tray(&form, "TrayIcon");
    EXPECT_FALSE(tray.Registered());
    EXPECT_TRUE(tray.Register("tip"));
    EXPECT_TRUE(tray.Registered());
    EXPECT_EQ(tray.Tip(), "tip");
    tray.Delete();
    EXPECT_FALSE(tray.Registered());
}

// Notify returns false and sends nothing to the backend unless the icon is registered.
TEST_F(ControlsTest, TheTrayTooltipAddsTheStatusLinesAndNotificationsNeedARegisteredIcon) {
    TTrayIcon tray(&form, "TrayIcon1");
    const TTrayNotification failed{"title", "conversion failed", TMessageBoxIcon::mbError};
    EXPECT_FALSE(tray.Notify(failed));
    EXPECT_TRUE(harness.Backend().Notifications().empty());

    tray.Register("tip");
    EXPECT_EQ(tray.ToolTip(), "tip");
    tray.SetStatusText("last upload 08:05 ok\r\nnext check 08:06");
    EXPECT_EQ(tray.Tip(), "tip");
    // ToolTip is Tip followed by CRLF and the status text, while Tip itself stays unchanged.
    EXPECT_EQ(tray.ToolTip(), "tip\r\nlast upload 08:05 ok\r\nnext check 08:06");
    EXPECT_TRUE(tray.Notify(failed));
    ASSERT_EQ(harness.Backend().Notifications().size(), 1u);
    EXPECT_EQ(harness.Backend().Notifications()[0], failed);
    tray.Delete();
    EXPECT_FALSE(tray.Notify(failed));
    // After Delete, Notify is refused again and the backend's count stays at 1.
    EXPECT_EQ(harness.Backend().Notifications().size(), 1u);
}

}  // namespace
}  // namespace velomaris

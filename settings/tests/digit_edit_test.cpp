/*
 * Tests a digits-only field and its arrow buttons in a small real window, without the settings
 * dialog. Two tables cover typing and pasting: each case sets a start text, plays a key script and
 * compares the text, the number of beeps, and the focus or the caret. The remaining tests set text
 * from the program and click the arrows. Keys reach whichever widget has the focus, so the window
 * must be active before a script runs.
 */
#include "key_script.hpp"
#include "settings/digit_edit.hpp"
#include "settings/up_down_control.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace settings {
namespace {

using settings_testing::type_script;

// A digits field of three characters with automatic advance and its arrows, followed in the
// tab order by a check box, in a shown and active window.
class DigitField : public testing::Test {
protected:
    void SetUp() override {
        // All three widgets are children of window_, which deletes them; the plain pointers own
        // nothing.
        edit_ = new DigitEdit("0123456789", 3, true, &window_);
        up_down_ = new UpDownControl(edit_, 0, 255, &window_);
        next_ = new QCheckBox("next", &window_);
        auto* layout = new QVBoxLayout(&window_);
        layout->addWidget(edit_);
        layout->addWidget(up_down_);
        layout->addWidget(next_);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    void start_with(const QString& text) {
        edit_->setText(text);
        edit_->setFocus();
        // Puts the caret behind the last digit with nothing selected, so typed digits append and
        // "[R]" starts from the end of the text.
        edit_->end(false);
    }

    QWidget window_;
    DigitEdit* edit_ = nullptr;
    UpDownControl* up_down_ = nullptr;
    QCheckBox* next_ = nullptr;
};

struct TypingCase {
    const char* name;
    const char* initial;
    const char* script;
    const char* want_text;
    int want_beeps;
    // True if the check box must have the focus at the end; false also demands that it does not.
    bool want_focus_moved;
};

void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.name; }

// A beep marks a character outside the set, not a full field: "1 -" beeps twice, while "[H]4" on
// "123" is dropped in silence by the limit. The focus moves on when typing fills the third place,
// or when Right is pressed with the caret behind a third digit. With "25" the caret is also at the
// end, but the field isn't full, so the focus stays.
const TypingCase typing_cases[] = {
    {"digits_pass", "", "42", "42", 0, false},
    {"letter_refused_with_beep", "", "4a2", "42", 1, false},
    {"blank_and_sign_refused", "", "1 -", "1", 2, false},
    {"non_ascii_letter_refused", "", "4\u00e9", "4", 1, false},
    {"third_digit_moves_focus", "", "120", "120", 0, true},
    {"fourth_digit_refused_by_limit", "123", "[H]4", "123", 0, false},
    {"right_key_at_limit_moves_focus", "255", "[R]", "255", 0, true},
    {"right_key_before_limit_stays", "255", "[H][R]", "255", 0, false},
    {"right_key_at_end_of_short_text_stays", "25", "[R]", "25", 0, false},
    {"ctrl_shortcuts_pass_unfiltered", "12", "[A]7", "7", 0, false},
    {"backspace_passes", "12", "[B]", "1", 0, false},
    {"up_key_counts_up", "41", "[U][U]", "43", 0, false},
    {"down_key_counts_down", "41", "[D]", "40", 0, false},
    {"up_key_stops_at_255", "255", "[U]", "255", 0, false},
    {"down_key_stops_at_0", "0", "[D]", "0", 0, false},
};

class DigitTyping : public DigitField, public testing::WithParamInterface<TypingCase> {};

TEST_P(DigitTyping, FiltersAndAdvances) {
    const TypingCase& c = GetParam();
    start_with(c.initial);
    // Attached after start_with(), so only beeps caused by the script are counted.
    QSignalSpy beeps(edit_, &DigitEdit::beeped);

    type_script(QString::fromUtf8(c.script));

    EXPECT_EQ(edit_->text().toStdString(), c.want_text);
    EXPECT_EQ(beeps.count(), c.want_beeps);
    EXPECT_EQ(QApplication::focusWidget() == next_, c.want_focus_moved);
}

INSTANTIATE_TEST_SUITE_P(Keys, DigitTyping, testing::ValuesIn(typing_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PasteCase {
    const char* name;
    const char* initial;
    const char* clipboard;
    const char* want_text;
    int want_beeps;
    int want_caret;
};

void PrintTo(const PasteCase& c, std::ostream* out) { *out << c.name; }

// Pasted text is first cut to the room left, then the result is checked as a whole. "12" has room
// for one more character, so "4x" shrinks to "4" and gives "124" without a beep. "1" has room for
// two, so "x4" would make "1x4"; that is refused, the old text returns and the caret goes to 0.
const PasteCase paste_cases[] = {
    {"digits_pasted", "1", "99", "199", 0, 3},
    {"letter_puts_old_text_back", "1", "x4", "1", 1, 0},
    {"letter_beyond_the_limit_is_cut_off_first", "12", "4x", "124", 0, 3},
    {"negative_number_puts_old_text_back", "7", "-5", "7", 1, 0},
};

class DigitPaste : public DigitField, public testing::WithParamInterface<PasteCase> {};

TEST_P(DigitPaste, ChecksTheResult) {
    const PasteCase& c = GetParam();
    start_with(c.initial);
    QApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
    QSignalSpy beeps(edit_, &DigitEdit::beeped);

    type_script("[V]");

    EXPECT_EQ(edit_->text().toStdString(), c.want_text);
    EXPECT_EQ(beeps.count(), c.want_beeps);
    EXPECT_EQ(edit_->cursorPosition(), c.want_caret);
}

INSTANTIATE_TEST_SUITE_P(Clipboard, DigitPaste, testing::ValuesIn(paste_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DigitField, ProgramTextOutsideTheSetIsRefusedWithBeep) {
    start_with("40");
    QSignalSpy beeps(edit_, &DigitEdit::beeped);

    // "-5" holds a character outside the set and "1000" is longer than three. Unlike a paste, text
    // set by the program is not cut to fit: it is refused whole, with one beep each time.
    EXPECT_FALSE(edit_->set_digits("-5"));
    EXPECT_FALSE(edit_->set_digits("1000"));
    EXPECT_EQ(edit_->text(), "40");
    EXPECT_EQ(beeps.count(), 2);

    EXPECT_TRUE(edit_->set_digits("7"));
    EXPECT_EQ(edit_->text(), "7");
}

TEST_F(DigitField, ArrowButtonsStepWithinTheRange) {
    start_with("254");
    QTest::mouseClick(up_down_->up_button(), Qt::LeftButton);
    // The first click reaches 255, the upper end of the range; the second must neither pass it nor
    // wrap round to 0.
    QTest::mouseClick(up_down_->up_button(), Qt::LeftButton);
    EXPECT_EQ(edit_->text(), "255");

    start_with("1");
    QTest::mouseClick(up_down_->down_button(), Qt::LeftButton);
    QTest::mouseClick(up_down_->down_button(), Qt::LeftButton);
    EXPECT_EQ(edit_->text(), "0");

    // An empty field counts as 0, so one step up gives 1.
    start_with("");
    QTest::mouseClick(up_down_->up_button(), Qt::LeftButton);
    EXPECT_EQ(edit_->text(), "1");
    EXPECT_EQ(QApplication::focusWidget(), edit_) << "the arrows take no focus";
}

} // namespace
} // namespace settings

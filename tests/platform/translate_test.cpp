/*
 * Tests how a window's texts go into a language, on to another and back to English.
 * TranslateComponent makes the first pass over a form, and RetranslateComponent goes over it again
 * once UseLanguage has named another language. The second pass starts from the texts found by the
 * first, not from those on screen: a form text the program replaced comes back, while a control
 * that was empty at first keeps what the program put in. The chosen language is shared by the
 * whole program, so the fixture resets it before and after each test.
 */
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "platform/Msw_form.h"
#include "platform/Msw_translate.h"
#include "platform/base/Msw_translation.h"
#include "test_application.h"
#include "widgets/Wg_chart.h"
#include "widgets/Wg_spin_edit.h"

using i18n::_;

namespace {

// A window with one control of each kind that carries texts.
class SampleForm : public TForm {
public:
    SampleForm() {
        setWindowTitle(QStringLiteral("Watch"));
        status = new QLabel(QStringLiteral("Status"), this);
        status->setToolTip(QStringLiteral("Press a key"));
        // Without a text at the first pass; tests fill it later to see that it is left alone. The
        // same goes for filledLater and userMemo.
        empty = new QLabel(this);
        button = new QPushButton(QStringLiteral("Cancel"), this);
        group = new QGroupBox(QStringLiteral("Connect via:"), this);
        // A child of the group and not of the form, so it is reached only by going down through
        // nested widgets.
        inGroup = new QLabel(QStringLiteral("Log interval:"), group);
        edit = new QLineEdit(QStringLiteral("sec"), this);
        combo = new QComboBox(this);
        combo->addItems({QStringLiteral("unsigned"), QStringLiteral("signed"), QStringLiteral("hex")});
        // Not the first item, so a selection lost or set back to 0 can be noticed.
        combo->setCurrentIndex(1);
        filledLater = new QComboBox(this);
        list = new QListWidget(this);
        list->addItems({QStringLiteral("percentage"), QStringLiteral("absolut")});
        // Translated line by line: the last line has no German text and stays English between
        // translated ones.
        memo = new QPlainTextEdit(QStringLiteral("First line\nSecond line\nThird line"), this);
        userMemo = new QPlainTextEdit(this);
        tabs = new QTabWidget(this);
        auto* page = new QWidget;
        onPage = new QLabel(QStringLiteral("Comments:"), page);
        // The page was made without a parent; addTab gives it to the tab widget, which brings its
        // label into the form's tree.
        tabs->addTab(page, QStringLiteral("Page"));
        spin = new QSpinBox(this);
        spin->setValue(7);
        action = new QAction(QStringLiteral("Menu entry"), this);
        addAction(action);
    }

    // These point to children that the form deletes with itself. A test may delete one earlier,
    // and its pointer must not be used after that.
    QLabel *status, *empty, *inGroup, *onPage;
    QPushButton* button;
    QGroupBox* group;
    QLineEdit* edit;
    QComboBox *combo, *filledLater;
    QListWidget* list;
    QPlainTextEdit *memo, *userMemo;
    QTabWidget* tabs;
    QSpinBox* spin;
    QAction* action;
};

// A form that is also a child of another form, which puts its label inside the outer form's widget
// tree.
class OtherForm : public TForm {
public:
    explicit OtherForm(QWidget* parent) : TForm(parent) { label = new QLabel(QStringLiteral("Cancel"), this); }
    QLabel* label;
};

class Translate : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        i18n::resetTranslations();
        // The catalogues come from a folder fixed when the tests are built, not from installed
        // ones.
        i18n::setLocaleFolder(KARSOLIN_TEST_LOCALE_DIR);
    }
    void TearDown() override { i18n::resetTranslations(); }
};

}  // namespace

TEST_F(Translate, TheTranslateFunction) {
    i18n::UseLanguage("de");
    EXPECT_EQ(_("Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(_(QStringLiteral("Connect via:")), QStringLiteral("Verbinden über:"));
    // A text the catalogue lacks comes back unchanged.
    EXPECT_EQ(_("No translation"), QStringLiteral("No translation"));
    // A gettext catalogue keeps its header under the empty msgid, and that header must not come
    // back as a text.
    EXPECT_EQ(_(""), QString());
    // Cancel has a German text in the default domain, but a lookup in another domain must not fall
    // back to it.
    EXPECT_EQ(i18n::dgettext(QStringLiteral("other"), QStringLiteral("Cancel")), QStringLiteral("Cancel"));
}

TEST_F(Translate, AWholeWindowIntoACatalogueAndBackToEnglish) {
    SampleForm form;
    i18n::UseLanguage("de");
    TranslateComponent(&form);

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Beobachten"));
    EXPECT_EQ(form.status->text(), QStringLiteral("Zustand"));
    EXPECT_EQ(form.status->toolTip(), QStringLiteral("Taste drücken"));
    EXPECT_EQ(form.button->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(form.group->title(), QStringLiteral("Verbinden über:"));
    EXPECT_EQ(form.inGroup->text(), QStringLiteral("Aufzeichnungsintervall:"));
    EXPECT_EQ(form.edit->text(), QStringLiteral("s"));
    EXPECT_EQ(form.combo->itemText(0), QStringLiteral("vorzeichenlos"));
    EXPECT_EQ(form.combo->itemText(1), QStringLiteral("vorzeichenbehaftet"));
    // Items are looked up one by one, so hex stays as it is between translated neighbours.
    EXPECT_EQ(form.combo->itemText(2), QStringLiteral("hex"));
    EXPECT_EQ(form.list->item(0)->text(), QStringLiteral("Prozent"));
    EXPECT_EQ(form.memo->toPlainText(), QStringLiteral("Erste Zeile\nZweite Zeile\nThird line"));
    EXPECT_EQ(form.tabs->tabText(0), QStringLiteral("Seite"));
    EXPECT_EQ(form.onPage->text(), QStringLiteral("Kommentare:"));
    EXPECT_EQ(form.action->text(), QStringLiteral("Menüeintrag"));
    EXPECT_EQ(form.spin->value(), 7);

    // The program fills controls that were empty, and replaces a form text.
    form.empty->setText(QStringLiteral("Cancel"));
    form.filledLater->addItems({QStringLiteral("Auto"), QStringLiteral("ttyS0")});
    form.filledLater->setCurrentIndex(1);
    // Cancel is in the catalogues on purpose: only a text that could be translated proves that the
    // control is left alone.
    form.userMemo->setPlainText(QStringLiteral("Cancel"));
    // Replaces a text the form had at the first pass, so the next pass overwrites it with the
    // translation of Status.
    form.status->setText(QStringLiteral("Connecting..."));
    form.combo->setCurrentIndex(2);

    // Straight from German to Polish. Looking up the shown Abbrechen would find nothing; the kept
    // source Cancel gives Anuluj.
    i18n::UseLanguage("pl");
    ASSERT_TRUE(RetranslateComponent(&form));
    EXPECT_EQ(form.button->text(), QStringLiteral("Anuluj"));
    EXPECT_EQ(form.status->text(), QStringLiteral("Stan"));   // the form text, translated again
    EXPECT_EQ(form.group->title(), QStringLiteral("Połącz przez:"));
    // A text without a Polish entry must fall back to its English source and not stay at the
    // German Beobachten.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Watch"));    // not in the Polish catalogue
    EXPECT_EQ(form.combo->itemText(0), QStringLiteral("unsigned"));
    // The item count is still three, so the items change their texts and index 2 stays selected.
    EXPECT_EQ(form.combo->currentIndex(), 2);                  // the selection stays
    EXPECT_EQ(form.empty->text(), QStringLiteral("Cancel"));   // left alone
    EXPECT_EQ(form.filledLater->itemText(0), QStringLiteral("Auto"));
    EXPECT_EQ(form.filledLater->currentIndex(), 1);
    EXPECT_EQ(form.userMemo->toPlainText(), QStringLiteral("Cancel"));

    // Going back to English needs no new window: each form text must return exactly as the
    // constructor set it.
    i18n::UseLanguage("en");
    ASSERT_TRUE(RetranslateComponent(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Watch"));
    EXPECT_EQ(form.status->text(), QStringLiteral("Status"));
    EXPECT_EQ(form.status->toolTip(), QStringLiteral("Press a key"));
    EXPECT_EQ(form.button->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.group->title(), QStringLiteral("Connect via:"));
    EXPECT_EQ(form.inGroup->text(), QStringLiteral("Log interval:"));
    EXPECT_EQ(form.edit->text(), QStringLiteral("sec"));
    EXPECT_EQ(form.combo->itemText(1), QStringLiteral("signed"));
    EXPECT_EQ(form.list->item(0)->text(), QStringLiteral("percentage"));
    EXPECT_EQ(form.memo->toPlainText(), QStringLiteral("First line\nSecond line\nThird line"));
    EXPECT_EQ(form.tabs->tabText(0), QStringLiteral("Page"));
    EXPECT_EQ(form.onPage->text(), QStringLiteral("Comments:"));
    EXPECT_EQ(form.action->text(), QStringLiteral("Menu entry"));
    EXPECT_EQ(form.empty->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.spin->value(), 7);
}

TEST_F(Translate, ControlsOfAnotherFormAreLeftToIt) {
    SampleForm form;
    // The outer form owns this one and deletes it, so the test does not.
    auto* other = new OtherForm(&form);
    i18n::UseLanguage("de");
    TranslateComponent(&form);
    // The pass over the outer form stops at the inner form, which needs a pass of its own.
    EXPECT_EQ(other->label->text(), QStringLiteral("Cancel"));
    TranslateComponent(other);
    EXPECT_EQ(other->label->text(), QStringLiteral("Abbrechen"));
}

TEST_F(Translate, TranslatingAgainTouchesOnlyNewControls) {
    SampleForm form;
    i18n::UseLanguage("de");
    TranslateComponent(&form);
    form.status->setText(QStringLiteral("Cancel"));   // set by the program
    auto* added = new QLabel(QStringLiteral("Cancel"), &form);
    TranslateComponent(&form);
    // The first pass already dealt with this label, so the second leaves the program's Cancel in
    // English, though the catalogue has it.
    EXPECT_EQ(form.status->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(added->text(), QStringLiteral("Abbrechen"));
    i18n::UseLanguage("en");
    RetranslateComponent(&form);
    // The second pass took in the added label, so it has a source text to return to.
    EXPECT_EQ(added->text(), QStringLiteral("Cancel"));
    // The program's Cancel never became the source; that is still Status from the first pass.
    EXPECT_EQ(form.status->text(), QStringLiteral("Status"));
}

TEST_F(Translate, RetranslatingNeedsAFirstTranslationAndSurvivesDeletedControls) {
    SampleForm form;
    // Without a first pass there are no source texts to start from, and the call says so by
    // returning false.
    EXPECT_FALSE(RetranslateComponent(&form));
    i18n::UseLanguage("de");
    TranslateComponent(&form);
    // Deleted between the passes: the retranslation must cope with controls that the first pass
    // saw and that no longer exist.
    delete form.button;
    delete form.combo;
    i18n::UseLanguage("pl");
    EXPECT_TRUE(RetranslateComponent(&form));
    EXPECT_EQ(form.status->text(), QStringLiteral("Stan"));
}

TEST_F(Translate, AListRefilledWithAnotherCountGetsItsSourceItemsBack) {
    SampleForm form;
    // Even a pass in English matters, since it records the three source items that the
    // retranslation later needs.
    TranslateComponent(&form);   // English
    // Now four items against three recorded, so they can no longer be matched by position.
    form.combo->addItem(QStringLiteral("added"));
    i18n::UseLanguage("de");
    RetranslateComponent(&form);
    // The recorded list replaces the whole content: the added item is gone and the three source
    // items are back, translated.
    ASSERT_EQ(form.combo->count(), 3);
    EXPECT_EQ(form.combo->itemText(0), QStringLiteral("vorzeichenlos"));
    // With the items replaced no old index can be trusted, so nothing is selected, unlike the case
    // with an equal count.
    EXPECT_EQ(form.combo->currentIndex(), -1);
}

TEST_F(Translate, TheEmptyDomainIsTheDefaultOne) {
    SampleForm form;
    i18n::UseLanguage("de");
    EXPECT_EQ(i18n::dgettext(QString(), QStringLiteral("Cancel")), QStringLiteral("Abbrechen"));
    // Both passes get the same domain argument, here and in the retranslation below.
    TranslateComponent(&form, QString());
    EXPECT_EQ(form.button->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(form.combo->itemText(0), QStringLiteral("vorzeichenlos"));
    i18n::UseLanguage("pl");
    ASSERT_TRUE(RetranslateComponent(&form, QString()));
    EXPECT_EQ(form.button->text(), QStringLiteral("Anuluj"));
}

TEST_F(Translate, AChartsAxisTitlesAreTranslatedWithTheWindow) {
    TForm form;
    auto* chart = new cChart(&form);
    chart->setLeftAxisTitle(QStringLiteral("Cancel"));
    chart->setRightAxisTitle(QStringLiteral("Status"));
    i18n::UseLanguage("de");
    TranslateComponent(&form);
    EXPECT_EQ(chart->leftAxis().title(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(chart->rightAxis().title(), QStringLiteral("Zustand"));
    // A title that was never set stays empty, and so counts as left to the program in the next
    // pass.
    EXPECT_EQ(chart->bottomAxis().title(), QString());

    chart->setBottomAxisTitle(QStringLiteral("Cancel"));   // set by the program later: left alone
    i18n::UseLanguage("pl");
    ASSERT_TRUE(RetranslateComponent(&form));
    EXPECT_EQ(chart->leftAxis().title(), QStringLiteral("Anuluj"));
    EXPECT_EQ(chart->rightAxis().title(), QStringLiteral("Stan"));
    EXPECT_EQ(chart->bottomAxis().title(), QStringLiteral("Cancel"));
    i18n::UseLanguage("en");
    ASSERT_TRUE(RetranslateComponent(&form));
    EXPECT_EQ(chart->leftAxis().title(), QStringLiteral("Cancel"));
    EXPECT_EQ(chart->rightAxis().title(), QStringLiteral("Status"));
}

TEST_F(Translate, ASpinEditsNumberIsNoText) {
    TForm form;
    auto* spin = new cSpinEdit(&form);
    // A pass that took the content for a text would turn this into Abbrechen, which a number could
    // not show.
    spin->setText(QStringLiteral("Cancel"));   // even a text of the catalogue
    spin->setToolTip(QStringLiteral("Press a key"));
    i18n::UseLanguage("de");
    TranslateComponent(&form);
    EXPECT_EQ(spin->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(spin->toolTip(), QStringLiteral("Taste drücken"));   // its hint is one

    // Differs from what the first pass met, so a retranslation that restored contents would
    // overwrite 117 and be caught.
    spin->setText(QStringLiteral("117"));
    int changes = 0;
    // Connected after the text is set, so it counts only changes made by the retranslation. There
    // must be none, as listeners would take one for an edit of the value.
    QObject::connect(spin, &cSpinEdit::changed, [&] { ++changes; });
    i18n::UseLanguage("pl");
    ASSERT_TRUE(RetranslateComponent(&form));
    EXPECT_EQ(spin->text(), QStringLiteral("117"));
    EXPECT_EQ(changes, 0);
}

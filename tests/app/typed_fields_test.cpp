// The keeping of typed text in a window's edits (cTypedFields): when a
// typed edit counts as left, that its commit runs once and after the move,
// and that a text typed for one controller is dropped, never committed,
// once another controller is in the tree.

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/common/Gui_typed_fields.h"
#include "app/core/App_globals.h"
#include "device/Dev_tarvos.h"
#include "test_application.h"

namespace {

struct sTypedLeave {
    std::string edit;
    bool typed;
    bool operator==(const sTypedLeave&) const = default;
};

struct sTypedDrop {
    std::string edit;
    std::string text;
    bool withoutController;
    bool operator==(const sTypedDrop&) const = default;
};

void PrintTo(const sTypedLeave& l, std::ostream* os) { *os << l.edit << (l.typed ? " typed" : " untyped"); }
void PrintTo(const sTypedDrop& d, std::ostream* os) {
    *os << d.edit << " '" << d.text << "'" << (d.withoutController ? " without controller" : "");
}

// A window with two edits and a list, its edits' leaves and drops recorded,
// over a live tree whose controller the test sets.
class TypedFields : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        savedDevice_ = gDevice;
        gDevice = &tree_;
        controller(1001, 1220000);
        window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, 300, 200);
        auto* layout = new QVBoxLayout(window.get());
        first = new QLineEdit(window.get());
        first->setObjectName(QStringLiteral("first"));
        second = new QLineEdit(window.get());
        second->setObjectName(QStringLiteral("second"));
        list = new QComboBox(window.get());
        list->addItems({QStringLiteral("4"), QStringLiteral("6")});
        for (QWidget* w : std::initializer_list<QWidget*>{first, second, list}) layout->addWidget(w);
        fields = new cTypedFields(window.get(), [this](QLineEdit* edit, const QString& text, bool without) {
            drops.push_back({edit->objectName().toStdString(), text.toStdString(), without});
        });
        for (QLineEdit* edit : {first, second}) {
            fields->watch(edit, [this, edit](bool typed) { leaves.push_back({edit->objectName().toStdString(), typed}); });
        }
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void TearDown() override {
        window.reset();
        gDevice = savedDevice_;
    }

    // The controller the tree was read from (firmware 0: none read).
    void controller(unsigned serialNo, unsigned firmware) {
        *tree_.controller.serialNo.value() = serialNo;
        *tree_.controller.softwareVer.value() = firmware;
    }

    // Types text into the edit; what was recorded before (the leave of the
    // edit the focus came from) is forgotten.
    void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(pumpEventsUntil([edit] { return edit->hasFocus(); }, 2000));
        runQueued();
        leaves.clear();
        drops.clear();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        ASSERT_TRUE(fields->typed(edit));
    }

    // Another window takes the keyboard: this one is inactive.
    void toAnotherWindow(QWidget& other) {
        other.setGeometry(400, 0, 200, 100);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        ASSERT_FALSE(window->isActiveWindow());
    }

    // Lets the event loop run whatever was queued by what happened so far.
    static void runQueued() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
    QComboBox* list = nullptr;
    cTypedFields* fields = nullptr;
    std::vector<sTypedLeave> leaves;
    std::vector<sTypedDrop> drops;

private:
    cDevTarvos tree_;
    cDevTarvos* savedDevice_ = nullptr;
};

}  // namespace

// The window's focus leaving the typed edit by any means commits it once,
// from the event loop after the move: within the window, and within the
// window while another one has the keyboard, where Qt sends the edit no
// focus-out (the wheel over a list does that).
TEST_F(TypedFields, AnEditLeftByAnyMeansIsCommittedOnceAfterTheMove) {
    const struct {
        const char* name;
        bool inactive;
        std::function<void()> leave;
    } ways[] = {
        {"Tab", false, [this] { QTest::keyClick(first, Qt::Key_Tab); }},
        {"a click on another edit", false, [this] { second->setFocus(Qt::MouseFocusReason); }},
        {"the wheel's focus to the list, the window inactive", true, [this] { list->setFocus(Qt::MouseFocusReason); }},
        {"a program's focus to another edit, the window inactive", true,
         [this] { second->setFocus(Qt::OtherFocusReason); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        typeInto(first, QStringLiteral("1850"));
        QWidget other;
        if (way.inactive) toAnotherWindow(other);
        way.leave();
        ASSERT_NE(window->focusWidget(), first);
        EXPECT_TRUE(leaves.empty()) << "committed inside the move";
        runQueued();
        EXPECT_EQ(leaves, (std::vector<sTypedLeave>{{"first", true}}));
        EXPECT_FALSE(fields->typed(first));
        EXPECT_EQ(first->text(), QStringLiteral("1850"));
        EXPECT_EQ(window->isActiveWindow(), !way.inactive);
    }
}

// Another window coming to the front and going, a popup over the window:
// the window's focus stays in the edit, which is no leave.
TEST_F(TypedFields, TheWindowLosingTheKeyboardOrAPopupIsNoLeave) {
    typeInto(first, QStringLiteral("1850"));
    {
        QWidget other;
        toAnotherWindow(other);
        runQueued();
    }
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QMenu menu(window.get());
    menu.addAction(QStringLiteral("Copy"));
    menu.popup(first->mapToGlobal(QPoint(4, 4)));
    ASSERT_TRUE(pumpEventsUntil([&] { return menu.isVisible(); }, 2000));
    menu.close();
    runQueued();
    EXPECT_TRUE(leaves.empty());
    EXPECT_TRUE(fields->typed(first));
    // A load leaves it as it is.
    fields->show(first, QStringLiteral("1598"));
    EXPECT_EQ(first->text(), QStringLiteral("1850"));
}

// Enter commits at once; the leave the focus queues afterwards finds
// nothing typed. Closing the window commits what is typed and what was left
// and not yet committed, each once, and nothing untyped.
TEST_F(TypedFields, EnterAndTheWindowsCloseCommitOnce) {
    typeInto(first, QStringLiteral("1850"));
    fields->commit(first);
    EXPECT_EQ(leaves, (std::vector<sTypedLeave>{{"first", true}}));
    QTest::keyClick(first, Qt::Key_Tab);
    runQueued();
    EXPECT_EQ(leaves, (std::vector<sTypedLeave>{{"first", true}, {"first", false}}));

    typeInto(first, QStringLiteral("1900"));
    second->setFocus(Qt::TabFocusReason);   // left, its commit queued
    QTest::keyClicks(second, QStringLiteral("x"));
    list->setFocus(Qt::TabFocusReason);
    fields->commitAll();
    std::sort(leaves.begin(), leaves.end(), [](const sTypedLeave& a, const sTypedLeave& b) { return a.edit < b.edit; });
    EXPECT_EQ(leaves, (std::vector<sTypedLeave>{{"first", true}, {"second", true}}));
    runQueued();
    EXPECT_EQ(leaves.size(), 2u) << "committed again";
    fields->commitAll();
    EXPECT_EQ(leaves.size(), 2u);
}

// Typed text belongs to the controller it was typed for. Another one read
// (another serial number, or the same controller reflashed) drops it, said
// through the window, and it is never committed; the same controller read
// again keeps it. A controller that came into the tree before the window
// heard of it is caught at the leave. With none read now, the commit goes
// ahead: such an edit is said not written, and the next read replaces it.
TEST_F(TypedFields, TextTypedForOneControllerNeverReachesAnother) {
    const struct {
        const char* name;
        std::pair<unsigned, unsigned> typedFor;   // serial number, firmware
        std::pair<unsigned, unsigned> now;
        bool heardOfTheRead;
        std::vector<sTypedLeave> left;
        std::vector<sTypedDrop> dropped;
    } cases[] = {
        {"the same controller again", {1001, 1220000}, {1001, 1220000}, true, {{"first", true}}, {}},
        {"another serial number", {1001, 1220000}, {1002, 1220000}, true, {{"first", false}},
         {{"first", "Octavia", false}}},
        {"the same controller reflashed", {1001, 1220000}, {1001, 1220001}, true, {{"first", false}},
         {{"first", "Octavia", false}}},
        {"typed before any read", {0, 0}, {1001, 1220000}, true, {{"first", false}}, {{"first", "Octavia", true}}},
        {"another one, the read not heard of yet", {1001, 1220000}, {1002, 1220000}, false, {},
         {{"first", "Octavia", false}}},
        {"none read now", {1001, 1220000}, {0, 0}, true, {{"first", true}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller(c.typedFor.first, c.typedFor.second);
        typeInto(first, QStringLiteral("Octavia"));
        controller(c.now.first, c.now.second);
        if (c.heardOfTheRead) {
            fields->controllerRead();
            EXPECT_EQ(drops, c.dropped);
            EXPECT_EQ(fields->typed(first), c.dropped.empty());
        }
        QTest::keyClick(first, Qt::Key_Tab);
        runQueued();
        EXPECT_EQ(leaves, c.left);
        EXPECT_EQ(drops, c.dropped);
        EXPECT_FALSE(fields->typed(first));
    }
}

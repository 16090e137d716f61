// The wiring-scheme viewer: the picture from the program's folder, the
// scrolling by keys and drags, and the files that must not take the program
// down.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/Gui_main.h"
#include "gui/config/Gui_sch.h"
#include "jpeg_file_builder.h"
#include "platform/Msw_message_box.h"
#include "platform/base/Msw_jpeg.h"
#include "test_application.h"

namespace fs = std::filesystem;

namespace {

// Opens the scheme viewer on pictures written to a temporary program folder and checks its scroll
// positions, its messages and how it closes. picture() has to come before open(), which builds and
// shows a new form and gives it a known visible area. Keys and mouse events are then sent straight
// to the form or its image. Message boxes are caught by a hook and gathered in boxes, so a test
// can count them without anyone answering.
class SchWindow : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        // The process id keeps test programs running side by side apart. Tests within one process
        // reuse the name, so TearDown removes the folder.
        folder_ = fs::temp_directory_path() / ("karsolin-sch-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        TMainForm::setProgramFolder(folder_.string());
        // Answers mrOk at once in place of a box that would wait for a user. The lambda holds
        // this, so TearDown must put the old hook back before the fixture is destroyed.
        previousHook_ = setMessageBoxHook([this](const sMessageBoxRequest& request) {
            boxes.push_back(request.text);
            return int(mrOk);
        });
    }
    void TearDown() override {
        form.reset();
        setMessageBoxHook(previousHook_);
        TMainForm::setProgramFolder("");
        // With an error code passed in, a failed removal does not throw out of TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void picture(const std::string& bytes) { writeBytes((folder_ / "schTARVO.jpg").string(), bytes); }

    // The viewer with a visible area of the given width.
    void open(int width = 1024, int height = 600) {
        form = std::make_unique<TSchForm>();
        form->Show();
        // Takes the window out of any maximised or full-screen state, so that the size set next
        // applies. The menu's height is added to leave the requested height for the picture.
        form->setWindowState(Qt::WindowNoState);
        form->resize(width, height + form->MainMN->sizeHint().height());
        QCoreApplication::processEvents();
    }

    QScrollBar* horz() const { return form->SchSB->horizontalScrollBar(); }
    QScrollBar* vert() const { return form->SchSB->verticalScrollBar(); }

    void key(Qt::Key k) { QTest::keyClick(form.get(), k); }

    // The local position stays at (10, 10) and only the screen position varies, so a drag has to
    // be measured on the screen. A move reports no changed button but a held one; a release
    // reports none held.
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint screen) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(10, 10), QPointF(screen), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, Qt::NoModifier);
        QCoreApplication::sendEvent(form->SchIM, &event);
    }
    void press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, b, at); }
    void move(QPoint at) { mouse(QEvent::MouseMove, Qt::LeftButton, at); }
    void release(QPoint at, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, b, at); }

    std::unique_ptr<TSchForm> form;
    std::vector<QString> boxes;

private:
    fs::path folder_;
    MessageBoxHook previousHook_;
};

}  // namespace

TEST_F(SchWindow, TheFrameAndItsMenu) {
    open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("TARVOS"));
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->Schemat1->title(), QStringLiteral("Schemat"));
    EXPECT_EQ(form->PrintMN->text(), QStringLiteral("Drukuj..."));
    EXPECT_FALSE(form->PrintMN->isEnabled());
    EXPECT_TRUE(form->N1->isSeparator());
    EXPECT_EQ(form->ExitMN->text(), QStringLiteral("Wyjście"));
    EXPECT_EQ(form->SchSB->widget(), form->SchIM);
}

TEST_F(SchWindow, NoPictureLeavesItEmptyWithoutAMessage) {
    open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->SchIM->size(), QSize(0, 0));
    key(Qt::Key_Right);
    EXPECT_EQ(horz()->value(), 0);
}

TEST_F(SchWindow, ArrowsStepByAFiftiethOfThePictureAndStopAtItsEdge) {
    picture(makeJpeg(3000, 300));
    open(1024, 600);
    ASSERT_EQ(form->SchSB->viewport()->width(), 1024);
    EXPECT_EQ(form->SchIM->size(), QSize(3000, 300));
    EXPECT_TRUE(boxes.empty());
    key(Qt::Key_Right);
    EXPECT_EQ(form->horzRange(), 3000);
    // One step is a fiftieth of the width: 3000 / 50 = 60.
    EXPECT_EQ(horz()->value(), 60);
    for (int i = 0; i < 40; ++i) key(Qt::Key_Right);
    // 41 steps of 60 would reach 2460, but the bar stops at 3000 - 1024 = 1976, and the step back
    // starts from there.
    EXPECT_EQ(horz()->value(), 3000 - 1024);
    key(Qt::Key_Left);
    EXPECT_EQ(horz()->value(), 3000 - 1024 - 60);
    // Home and End move nothing; the picture's height fits: up and down nothing.
    for (Qt::Key k : {Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        key(k);
        EXPECT_EQ(horz()->value(), 3000 - 1024 - 60) << k;
        EXPECT_EQ(vert()->value(), 0);
    }
    // A height of 300 fits into 600, so there is no vertical range to scroll.
    EXPECT_EQ(form->vertRange(), 0);
}

TEST_F(SchWindow, PageKeysStepLikeTheArrows) {
    picture(makeJpeg(400, 5000));
    open(1024, 600);
    key(Qt::Key_PageDown);
    EXPECT_EQ(vert()->value(), 100);
    key(Qt::Key_Down);
    EXPECT_EQ(vert()->value(), 200);
    // Three steps of 100 back from 200: the second reaches 0 and the third must stay there.
    key(Qt::Key_PageUp);
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    EXPECT_EQ(vert()->value(), 0);
}

TEST_F(SchWindow, APictureThatFitsDoesNotMove) {
    picture(makeJpeg(200, 100));
    open();
    for (Qt::Key k : {Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown}) key(k);
    press({500, 500});
    move({100, 100});
    release({100, 100});
    EXPECT_EQ(horz()->value(), 0);
    EXPECT_EQ(vert()->value(), 0);
    EXPECT_EQ(form->horzRange(), 0);
}

TEST_F(SchWindow, DragsFollowTheMouseAndWaitAtTheEdges) {
    picture(makeJpeg(3000, 2000));
    open(1024, 600);
    // Read from the bar itself, so the test does not depend on how much width the viewport has
    // left.
    const int maxH = horz()->maximum();
    press({500, 300});
    EXPECT_TRUE(form->dragging());
    move({400, 250});   // left and up: shows more of the right and lower part
    // The position is the press point minus the mouse: 500 - 400 = 100 across and 300 - 250 = 50
    // down.
    EXPECT_EQ(horz()->value(), 100);
    EXPECT_EQ(vert()->value(), 50);
    move({650, 300});   // past the left edge
    EXPECT_EQ(horz()->value(), 0);
    // 500 - 560 is still below 0, so the picture waits. Had the drag restarted at the edge from
    // 650, it would now stand at 90.
    move({560, 300});   // still past the point where the edge was reached
    EXPECT_EQ(horz()->value(), 0);
    move({450, 300});
    EXPECT_EQ(horz()->value(), 50);
    move({500 - 5000, 300});
    EXPECT_EQ(horz()->value(), maxH);
    release({0, 0}, Qt::RightButton);   // any release ends it
    EXPECT_FALSE(form->dragging());
    // A drag still running would go to 500 - 500 = 0, so staying at maxH shows that it has ended.
    move({500, 300});
    EXPECT_EQ(horz()->value(), maxH);

    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        press({500, 300}, b);
        EXPECT_FALSE(form->dragging());
        // The move event reports the left button as held, yet without a left press no drag may
        // start; one would have pulled the bar to 0.
        move({900, 300});
        EXPECT_EQ(horz()->value(), maxH);
        release({900, 300}, b);
    }
}

TEST_F(SchWindow, EscapeAndTheExitItemEndAModalRun) {
    picture(makeJpeg(100, 100));
    form = std::make_unique<TSchForm>();
    // Arranged beforehand because ShowModal does not return until the form is closed. The same
    // form is then run a second time.
    whenModal([&] { QTest::keyClick(form.get(), Qt::Key_Escape); });
    EXPECT_EQ(form->ShowModal(), int(mrCancel));
    whenModal([&] { form->ExitMN->trigger(); });
    EXPECT_EQ(form->ShowModal(), int(mrCancel));
    // Shown without a modal run, it stays.
    form->Show();
    QTest::keyClick(form.get(), Qt::Key_Escape);
    form->ExitMN->trigger();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SchWindow, ABadPictureLeavesTheWindowEmptyWithOneMessage) {
    // The fixed seed gives the same garbage in each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::string garbage(2048, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    // Three ways to fail with one outcome: a small picture whose header claims 65500 by 65500,
    // about 4.3 billion pixels, bytes that are no JPEG, and a CMYK picture.
    const std::string cases[] = {withClaimedSize(makeJpeg(64, 64), 65500, 65500), garbage,
                                 makeJpeg(32, 32, eJpegKind::cmyk)};
    for (const std::string& bytes : cases) {
        boxes.clear();
        picture(bytes);
        open();
        EXPECT_EQ(boxes.size(), 1u);
        // EXPECT_EQ does not stop the test, so front() is guarded against an empty list.
        if (!boxes.empty()) {
            EXPECT_TRUE(boxes.front().contains(QStringLiteral("schTARVO.jpg")));
        }
        EXPECT_EQ(form->SchIM->size(), QSize(0, 0));
        EXPECT_TRUE(form->SchIM->pixmap().isNull());
    }
}

TEST_F(SchWindow, ATruncatedPictureShowsSilently) {
    // The scans of a progressive file each refine the picture, so a cut one still has something to
    // show at full size. Unlike the bad files above, it raises no message.
    picture(truncatedJpeg(makeJpeg(1200, 900, eJpegKind::progressive), 0.5));
    open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->SchIM->size(), QSize(1200, 900));
}

TEST(SchWindowShipped, TheProgramsPictureIsBesideIt) {
    // Uses the real program folder fixed at build time, not the fixture's temporary one, so this
    // checks the shipped picture itself.
    const fs::path shipped = fs::path(KARSOLIN_PROGRAM_DIR) / "schTARVO.jpg";
    ASSERT_TRUE(fs::exists(shipped));
    const std::string path = shipped.string();
    const sJpegPicture p = decodeJpegFile(path);
    EXPECT_TRUE(p.ok()) << p.error;
    EXPECT_GT(p.width, 1024u);
    EXPECT_GT(p.height, 768u);
}

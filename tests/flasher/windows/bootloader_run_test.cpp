// Whole runs through Pyrelle's window with the program's own workers against
// the bootloader emulators: the file from the independent generator, the
// port the window opens with the family's real line settings.

#include "flasher/Mt_worker_messages.h"
#include "flasher/workers/Mt_worker_factories.h"
#include "pemra_bootloader_emulator.h"
#include "pyrelle_fixture.h"
#include "srecord_text_builder.h"
#include "tarvo_bootloader_emulator.h"

using namespace pyrelle;

namespace {

// Swaps the fixture's scripted workers for the program's own, so a click on the program button
// goes over a real port to an emulator and the flash contents can be checked.
class PyrelleBootloaderRun : public PyrelleTest {
protected:
    // Offers the emulator's port alone. The form gets only a raw pointer to the password dialog,
    // which the fixture keeps owning, and gets it before it is shown.
    TMainForm& openWithRealWorkers(const std::string& portPath) {
        ports = {portPath};
        sMainFormSetup s = setup();
        s.workers = pyrelleWorkerFactories(defaultBootloaderConstants());
        form = std::make_unique<TMainForm>(std::move(s));
        passwd = std::make_unique<TGetPasswdForm>();
        form->setPasswordDialog(passwd.get());
        form->applyStartLanguage();
        form->Show();
        return *form;
    }
    // Waits only for the run to be over, not for success: a click that starts no run also meets
    // the condition, so callers check the status. A failed ASSERT here leaves just this helper,
    // not the test.
    void programAndWaitLong(const std::string& path) {
        form->PathED->setText(QString::fromStdString(path));
        form->ProgramBtn->click();
        ASSERT_TRUE(pumpEventsUntil([this] { return !form->isRunning(); }, 30000));
    }
};

}  // namespace

TEST_F(PyrelleBootloaderRun, ProgramsEachPemraFamilyFromAFirmwareFile) {
    for (int family : {3, 2}) {
        cPemraBootloaderEmulator emu(family);
        emu.powerCycle();
        openWithRealWorkers(emu.path());
        const auto bytes = countingBytes(300, static_cast<std::uint8_t>(family));
        // 300 bytes from 0xC100 fill the flash up to 0xC22B.
        programAndWaitLong(firmware("f.ep" + std::to_string(family), static_cast<std::uint8_t>(family), 2,
                                    sRecordText({{0xC100, bytes}})));
        EXPECT_EQ(status(), "operation completed successfully") << family;
        const auto flash = emu.flash();
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), flash.begin() + 0xC100)) << family;
        // This address differs by family and lies outside the file's data, so its value comes from
        // something other than the file.
        EXPECT_EQ(flash[family == 3 ? 0xFCFF : 0xFCBF], 0x00) << family;
        EXPECT_TRUE(emu.waitForRun()) << family;
        for (const auto& q : emu.requests()) EXPECT_EQ(q.baud, emu.baud());
        ASSERT_FALSE(sounds.empty());
        EXPECT_EQ(sounds.back(), scDone);
        // The window must go before the emulator whose port it uses, and before the next pass
        // replaces the password dialog it points to.
        form.reset();
    }
}

TEST_F(PyrelleBootloaderRun, ProgramsATarvoControllerFromAFirmwareFile) {
    cTarvoBootloaderEmulator emu;
    openWithRealWorkers(emu.path());
    const auto low = countingBytes(64, 1), high = countingBytes(32, 9);
    // Two separate blocks, the second above 0xFFFF, so its address does not fit in 16 bits.
    programAndWaitLong(firmware("f.ep4", 4, 2, sRecordText({{0x8000, low}, {0x10200, high}})));
    EXPECT_EQ(status(), "operation completed successfully");
    for (std::size_t i = 0; i < low.size(); ++i) EXPECT_EQ(emu.flashAt(0x8000 + i), low[i]);
    for (std::size_t i = 0; i < high.size(); ++i) EXPECT_EQ(emu.flashAt(0x10200 + i), high[i]);
    EXPECT_TRUE(emu.waitForStart());
}

TEST_F(PyrelleBootloaderRun, ALockedTarvoAsksForThePasswordAndTheRetryProgramsIt) {
    cTarvoBootloaderEmulator emu;
    emu.setLockPassword("4711");
    openWithRealWorkers(emu.path());
    // Set up before the run, because the dialog appears while the helper below is still waiting.
    whenShown(passwd.get(), [&] {
        passwd->PasswdED->setText("4711");
        passwd->OkBtnClick();
    });
    programAndWaitLong(firmware("f.ep4", 4, 2, sRecordText({{0x8000, countingBytes(16)}})));
    // The helper may return between the locked run and its retry, when nothing is running, so the
    // retry's outcome is awaited separately.
    ASSERT_TRUE(pumpEventsUntil([&] { return emu.started(); }, 30000));
    ASSERT_TRUE(pumpEventsUntil([this] { return !form->isRunning() && status() == "operation completed successfully"; },
                                30000));
    EXPECT_EQ(emu.flashAt(0x8000), 0);
}

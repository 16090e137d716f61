// The JPEG decoder: the kinds of picture it shows, and the damaged or
// hostile files it must refuse without ending the program.

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "jpeg_file_builder.h"
#include "platform/base/Msw_jpeg.h"

namespace {

sJpegPicture decode(const std::string& bytes) {
    return decodeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Lossy: a pixel is near the ramp's colour.
void expectNearRamp(const sJpegPicture& p, unsigned x, unsigned y, bool grey = false) {
    // The expected colour is worked out from the decoded picture's own width and height, so the
    // sizes must be checked separately or a wrongly sized picture could still match its own ramp.
    const sRampColor want = rampColor(x, y, p.width, p.height);
    // Rows follow each other without padding, three bytes per pixel. In a picture 160 wide, pixel
    // (8, 88) starts at byte (88 * 160 + 8) * 3 = 42264.
    const unsigned char* px = p.rgb.data() + (static_cast<std::size_t>(y) * p.width + x) * 3;
    const int tolerance = 24;
    EXPECT_NEAR(px[0], want.r, tolerance) << x << "," << y;
    // In a grey picture all three channels must carry the same value, which is compared with the
    // ramp's red.
    EXPECT_NEAR(px[1], grey ? want.r : want.g, tolerance) << x << "," << y;
    EXPECT_NEAR(px[2], grey ? want.r : want.b, tolerance) << x << "," << y;
}

}  // namespace

TEST(JpegDecoder, BaselineProgressiveAndGreyDecodeToRgb) {
    const struct {
        eJpegKind kind;
        bool grey;
    } cases[] = {{eJpegKind::baseline, false}, {eJpegKind::progressive, false}, {eJpegKind::grayscale, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const sJpegPicture p = decode(makeJpeg(160, 96, c.kind));
        ASSERT_TRUE(p.ok()) << p.error;
        EXPECT_EQ(p.width, 160u);
        EXPECT_EQ(p.height, 96u);
        // This has to be an ASSERT: expectNearRamp indexes the buffer without a bounds check, so a
        // short buffer must end the test here.
        ASSERT_EQ(p.rgb.size(), 160u * 96u * 3u);
        // Points near the four corners and in the middle, so that swapped axes or a wrong row
        // length would show.
        for (auto [x, y] : {std::pair{8u, 8u}, {150u, 8u}, {8u, 88u}, {150u, 88u}, {80u, 48u}}) {
            expectNearRamp(p, x, y, c.grey);
        }
    }
}

TEST(JpegDecoder, CmykIsRefusedWithAReason) {
    const sJpegPicture p = decode(makeJpeg(32, 32, eJpegKind::cmyk));
    EXPECT_FALSE(p.ok());
    EXPECT_NE(p.error.find("CMYK"), std::string::npos) << p.error;
    EXPECT_TRUE(p.rgb.empty());
}

TEST(JpegDecoder, APictureThatEndsEarlyShowsWhatWasDecoded) {
    const std::string whole = makeJpeg(256, 256);
    // Losing the end of the data is no error: the picture keeps its full claimed size, and only a
    // pixel near the top is compared.
    const sJpegPicture p = decode(truncatedJpeg(whole, 0.6));
    ASSERT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.width, 256u);
    EXPECT_EQ(p.height, 256u);
    expectNearRamp(p, 20, 10);   // the top rows were in the file
}

TEST(JpegDecoder, HugeClaimedSizesAreRefusedBeforeAllocating) {
    const std::string small = makeJpeg(64, 64);
    const struct {
        unsigned width, height;
        bool refused;
    } cases[] = {
        {65500, 65500, true}, {16385, 16, true}, {16, 16385, true},
        // 16384 x 8192 = 128 Mpixel: each side allowed, the whole not.
        {16384, 8192, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The data still belongs to a 64 x 64 picture and only the claimed size differs, so the
        // "too large" text shows that the refusal came from the size and not from some other
        // decoding error.
        const sJpegPicture p = decode(withClaimedSize(small, c.width, c.height));
        EXPECT_FALSE(p.ok());
        EXPECT_NE(p.error.find("too large"), std::string::npos) << p.error;
        EXPECT_TRUE(p.rgb.empty());
    }
}

TEST(JpegDecoder, GarbageAndEmptyInputGiveAnErrorText) {
    // The fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string garbage(4096, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    // Random bytes, no bytes at all, a lone start-of-image marker, and a real picture cut off
    // after a twentieth of its length.
    for (const std::string& bytes : {garbage, std::string(), std::string("\xFF\xD8"), truncatedJpeg(makeJpeg(64, 64), 0.05)}) {
        const sJpegPicture p = decode(bytes);
        EXPECT_FALSE(p.ok());
        EXPECT_FALSE(p.error.empty());
        EXPECT_TRUE(p.rgb.empty());
    }
}

TEST(JpegDecoder, FilesAreReadWithinTheCap) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("karsolin-jpeg-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string good = (dir / "good.jpg").string();
    writeBytes(good, makeJpeg(40, 30));
    const sJpegPicture p = decodeJpegFile(good);
    EXPECT_TRUE(p.ok()) << p.error;
    EXPECT_EQ(p.width, 40u);

    EXPECT_FALSE(decodeJpegFile((dir / "none.jpg").string()).ok());
    EXPECT_FALSE(decodeJpegFile(dir.string()).ok());
    // One byte over the cap: not read at all.
    const std::string big = (dir / "big.jpg").string();
    {
        std::FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Seeking to the cap and writing one byte there gives a file of maxFileBytes + 1 bytes
        // without writing the part before it.
        std::fseek(f, static_cast<long>(jpeg_limit::maxFileBytes), SEEK_SET);
        std::fputc(0, f);
        std::fclose(f);
    }
    const sJpegPicture tooBig = decodeJpegFile(big);
    EXPECT_FALSE(tooBig.ok());
    EXPECT_NE(tooBig.error.find("too large"), std::string::npos);
    fs::remove_all(dir);
}

/*
 * Decodes JPEG data from memory or a file into packed RGB rows by driving libjpeg. Both entry
 * points return an sJpegPicture that holds either pixels or an error text. decodeJpeg sets up the
 * error manager and decodeInto makes the library calls, in the order libjpeg requires. A library
 * error jumps out of those calls back into decodeInto, which frees the decoder and reports
 * failure, so the caller can store the message.
 */
#include "platform/base/Msw_jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "framework/Bs_data_file.h"

namespace {

// libjpeg's own error exit ends the process: this one jumps back to the
// decoder with the library's message.
struct sErrorManager {
    // Must stay the first member: jumpBack casts the library's pointer to this base back to the
    // whole sErrorManager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void jumpBack(j_common_ptr info) {
    auto* errors = reinterpret_cast<sErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (data ending early, among them) are not printed.
void keepQuiet(j_common_ptr) {}

// Drops pixels already decoded and frees their memory. The text must not be empty, because ok()
// takes an empty error as success.
void setError(sJpegPicture& out, const char* text) {
    out.rgb.clear();
    out.rgb.shrink_to_fit();
    out.width = out.height = 0;
    out.error = text;
}

// Only trivially destructible locals here: longjmp skips destructors.
// Returns false with errors->message set on a library error; a refusal of
// the picture's kind or size sets out.error and returns true.
bool decodeInto(const unsigned char* data, std::size_t size, sJpegPicture* out, sErrorManager* errors,
                jpeg_decompress_struct* info) {
    // setjmp returns 0 on the first pass and 1 when jumpBack lands here. The jump target is valid
    // only while this function is running.
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    info->mem->max_memory_to_use = jpeg_limit::maxDecoderMemory;
    jpeg_mem_src(info, data, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);

    // Only the header has been read so far. Both limits matter: 8192 x 8192 is exactly maxPixels
    // and passes, while 16384 x 16384 keeps to maxSide but has four times too many pixels.
    const unsigned width = info->image_width, height = info->image_height;
    if (width == 0 || height == 0 || width > jpeg_limit::maxSide || height > jpeg_limit::maxSide ||
        static_cast<unsigned long long>(width) * height > jpeg_limit::maxPixels) {
        setError(*out, "the picture is too large");
        jpeg_destroy_decompress(info);
        return true;
    }
    // libjpeg has no conversion from CMYK to RGB, so the request for JCS_RGB below would end in
    // its error exit.
    if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
        setError(*out, "CMYK pictures are not supported");
        jpeg_destroy_decompress(info);
        return true;
    }
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    out->width = info->output_width;
    out->height = info->output_height;
    const std::size_t stride = static_cast<std::size_t>(out->width) * 3;
    out->rgb.assign(stride * out->height, 0);
    while (info->output_scanline < info->output_height) {
        // jpeg_read_scanlines advances output_scanline, so the row address is worked out anew for
        // each call.
        JSAMPROW row = out->rgb.data() + stride * info->output_scanline;
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}

}  // namespace

sJpegPicture decodeJpeg(const unsigned char* data, std::size_t size) {
    sJpegPicture out;
    if (!data || size == 0) {
        setError(out, "the file is empty");
        return out;
    }
    sErrorManager errors;
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpBack;
    errors.base.output_message = keepQuiet;
    errors.message[0] = '\0';
    if (!decodeInto(data, size, &out, &errors, &info)) setError(out, errors.message[0] ? errors.message : "no picture");
    return out;
}

sJpegPicture decodeJpegFile(const std::string& path) {
    std::string bytes;
    sJpegPicture out;
    switch (readDataFile(path, jpeg_limit::maxFileBytes, bytes)) {
    case eDataFileRead::ok:
        return decodeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    case eDataFileRead::missing:
        setError(out, "the file does not exist");
        break;
    case eDataFileRead::tooLarge:
        setError(out, "the file is too large");
        break;
    case eDataFileRead::directory:
    case eDataFileRead::notRegular:
        setError(out, "it is not a file");
        break;
    case eDataFileRead::failed:
        setError(out, "the file cannot be read");
        break;
    }
    return out;
}

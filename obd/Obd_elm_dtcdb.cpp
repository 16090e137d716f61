#include "obd/Obd_elm_dtcdb.h"

#include "framework/Bs_data_file.h"
#include "framework/Bs_result.h"
#include "framework/Mt_mutex_lock.h"
#include "obd/Obd_language_code.h"

namespace {

// Reads a file's text a character at a time, CR LF coming out as one LF.
class cDtcTextReader {
public:
    explicit cDtcTextReader(std::string_view text) : text_(text) {}

    static constexpr int end = -1;

    int peek() const {
        if (pos_ >= text_.size()) return end;
        if (isCrLf()) return '\n';
        return static_cast<unsigned char>(text_[pos_]);
    }
    int get() {
        int c = peek();
        if (c != end) pos_ += isCrLf() ? 2 : 1;
        return c;
    }

private:
    bool isCrLf() const { return text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n'; }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Skips blanks and line ends; false at the end of the text.
bool skipBlanks(cDtcTextReader& in) {
    for (;;) {
        int c = in.peek();
        if (c == cDtcTextReader::end) return false;
        if (!isBlank(c)) return true;
        in.get();
    }
}

// A hexadecimal number after optional blanks; false when there is none or it
// does not fit a signed 32-bit code.
bool readHex(cDtcTextReader& in, int& value) {
    if (!skipBlanks(in)) return false;
    long long v = 0;
    int digits = 0;
    for (int d; (d = hexDigit(in.peek())) >= 0; ++digits) {
        in.get();
        v = v * 16 + d;
        if (v > 0x7FFFFFFF) return false;
    }
    if (digits == 0) return false;
    value = static_cast<int>(v);
    return true;
}

bool readChar(cDtcTextReader& in, char& c) {
    int x = in.get();
    if (x == cDtcTextReader::end) return false;
    c = static_cast<char>(x);
    return true;
}

// The rest of the line without its line end; false when the line is longer
// than the limit, of which the first part is kept.
bool readDescription(cDtcTextReader& in, std::string& text) {
    text.clear();
    for (int c; (c = in.get()) != cDtcTextReader::end && c != '\n';) {
        if (text.size() == DtcDatabase::maxDescriptionLength) return false;
        text.push_back(static_cast<char>(c));
    }
    return true;
}

}  // namespace

DtcDatabase::DtcDatabase() : mutex_(new cMutex(false)) {}

DtcDatabase::~DtcDatabase() { delete mutex_; }

DtcDatabase& DtcDatabase::instance() {
    static DtcDatabase database;
    return database;
}

std::string DtcDatabase::fileName(const std::string& folder, const std::string& language) {
    const std::string name = "obd/obd-" + language + ".txt";
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool DtcDatabase::parse(std::string_view text, std::vector<Dtc>& entries) {
    cDtcTextReader in(text);
    std::vector<Dtc> read;
    while (skipBlanks(in)) {
        Dtc dtc;
        char separator = 0;
        if (!readChar(in, dtc.letter) || !readHex(in, dtc.code) || !readChar(in, separator)) return false;
        dtc.codeEnd = dtc.code;
        if (separator == '-') {
            char rangeLetter = 0;
            if (!readChar(in, rangeLetter) || !readHex(in, dtc.codeEnd)) return false;
        }
        const bool whole = readDescription(in, dtc.description);
        read.push_back(std::move(dtc));
        if (!whole) break;   // an over-long line ends the file
    }
    entries = std::move(read);
    return true;
}

bool DtcDatabase::load(const std::string& language, const std::string& folder) {
    // The code becomes part of a path.
    if (!isPathLanguageCode(language)) return false;
    // Only a regular file of a bounded size: the window thread reads it.
    std::string text;
    if (readDataFile(fileName(folder, language), maxFileBytes, text) != eDataFileRead::ok) return false;
    std::vector<Dtc> read;
    if (!parse(text, read)) return false;
    if (mutex_->lock(waitForever) != errOk) return false;
    cMutexLock guard(mutex_);
    entries_ = std::move(read);
    return true;
}

std::vector<DtcDatabase::Dtc> DtcDatabase::getEntries() const {
    if (mutex_->lock(waitForever) != errOk) return {};
    cMutexLock guard(mutex_);
    return entries_;
}

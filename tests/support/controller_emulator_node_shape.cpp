/*
 * Works out how a leaf's values are held by taking apart the demangled name of its dynamic type.
 * The element type and the array bounds are cut from the first template argument, and the type is
 * then looked up in a table of known spellings. The layout is written only after a match, so a
 * failure leaves it untouched.
 */
#include "controller_emulator_node_shape.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/Ds_element.h"

namespace {

std::string demangledTypeName(const cElement& e) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, which the caller must release with free, hence
    // the custom deleter.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string();
}

struct sBuiltin {
    const char* name;
    unsigned size;
    bool isSigned;
};

// The names are compared whole, spelled as the demangler writes them; a type not listed here makes
// fillValueShape() return false.
constexpr sBuiltin kBuiltins[] = {
    {"unsigned char", 1, false}, {"signed char", 1, true}, {"char", 1, true},
    {"unsigned short", 2, false}, {"short", 2, true},
    {"unsigned int", 4, false},  {"int", 4, true},
};

}  // namespace

bool fillValueShape(const cElement& leaf, sNodeLayout& layout) {
    // "cVariable<short>" or "cArray<unsigned short [15][6], unsigned short>"
    const std::string type = demangledTypeName(leaf);
    const bool isArray = type.rfind("cArray<", 0) == 0;
    if (!isArray && type.rfind("cVariable<", 0) != 0) return false;
    const std::size_t open = type.find('<');
    const std::size_t end = type.find_first_of(",>", open);
    if (end == std::string::npos) return false;
    std::string argument = type.substr(open + 1, end - open - 1);

    std::vector<unsigned> dims;
    const std::size_t bracket = argument.find(" [");
    if (bracket != std::string::npos) {
        std::size_t at = bracket + 1;
        // For "unsigned short [15][6]" the loop collects 15 and 6, stepping past each closing
        // bracket. The resize then leaves "unsigned short" for the table, and the result is 15
        // rows of 6 columns.
        while (at < argument.size() && argument[at] == '[') {
            char* stop = nullptr;
            const unsigned long n = std::strtoul(argument.c_str() + at + 1, &stop, 10);
            if (*stop != ']' || n == 0) return false;
            dims.push_back(static_cast<unsigned>(n));
            at = static_cast<std::size_t>(stop - argument.c_str()) + 1;
        }
        argument.resize(bracket);
    }
    if (dims.size() > 2 || (isArray && dims.empty())) return false;

    for (const sBuiltin& b : kBuiltins) {
        if (argument != b.name) continue;
        layout.elementSize = b.size;
        layout.isSigned = b.isSigned;
        layout.isArray = !dims.empty();
        layout.rows = dims.size() == 2 ? dims[0] : 1;
        // The last bound is the row length; a single bound therefore gives one row of that many
        // values.
        layout.columns = dims.empty() ? 1 : dims.back();
        return true;
    }
    return false;
}

#pragma once

#include <limits>
#include <string>
#include <vector>

class cDevTarvos;
class cElement;

// The keys of a vehicle data file: which node each carries, in which form,
// and for which firmware versions the writer writes it. The writer and the
// reader's check share this table.

// The raw integer types of the tree's leaves.
enum class eNodeType : unsigned char { u8, i8, u16, i16, u32 };

// A leaf's raw values in host order: a scalar (count 1) or an array's
// elements row after row.
struct sNodeValues {
    void* data = nullptr;
    eNodeType type = eNodeType::u8;
    unsigned count = 0;
    cElement* node = nullptr;

    // Widened: unsigned types by zero, signed ones by sign extension.
    long long get(unsigned index) const;
    // Stored at the node's width: the low bits of the value.
    void set(unsigned index, long long value) const;
};

// The smallest and largest value a node type holds.
long long nodeTypeMin(eNodeType type);
long long nodeTypeMax(eNodeType type);

enum class eKeyForm : unsigned char {
    integer,   // KEY=decimal
    indexed,   // KEY0=decimal ... KEYn=decimal, one key per element
    list,      // KEY=d,d,...,d,   every element followed by a comma
    text,      // KEY=the field's text
};

struct sVehicleKey {
    int number;            // the writing order
    const char* section;
    const char* key;       // the base name of indexed keys
    eKeyForm form;
    unsigned from, to;     // written when from <= v <= to
    // The node's values; none for the constant "Version" of old firmware.
    sNodeValues (*node)(cDevTarvos& tree);

    bool writtenAt(unsigned version) const { return from <= version && version <= to; }
};

namespace vehicle_file {

inline constexpr const char* kHeader = "HEADER";
inline constexpr const char* kController = "CONTROLLER";
inline constexpr const char* kCalibration = "CALLIBRATION";
inline constexpr const char* kConfiguration = "CONFIGURATION";
inline constexpr const char* kPressOffTable = "CALIBRAION";
inline constexpr const char* kPassport = "PASSPORT";

// The "Version" old firmware writes.
inline constexpr unsigned kOldFormatVersion = 256;
inline constexpr unsigned kLastOldFormatFirmware = 10800;
inline constexpr unsigned kAnyVersion = std::numeric_limits<unsigned>::max();

// The firmware generation boundary: the newer one has the passport, the
// 8-bit user map in per cent and the pressure correction map.
inline constexpr unsigned kNewGeneration = 1100000;

}  // namespace vehicle_file

// Every key in writing order; rows of one number with different version
// conditions are alternatives.
const std::vector<sVehicleKey>& vehicleKeyTable();

// The type and element count of a row's node (its data belongs to a shared
// tree that nobody writes: not for reading or writing values).
sNodeValues shapeOf(const sVehicleKey& row);

// The key names a version's file holds, indexed keys one per element, in
// the order they first appear in the text.
std::vector<std::string> vehicleKeyNames(unsigned version);

// The INI text of a vehicle data file for a tree (a snapshot): the keys of
// its controller.softwareVer, CR LF line ends. Reads the tree only.
std::string vehicleDataText(const cDevTarvos& tree);

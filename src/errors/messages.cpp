// The message store's texts.

#include "errors/messages.hpp"

#include <array>

namespace zentu::errors {
namespace {

// One text of the store under its 16-bit key. The text is a view of a string literal, so it stays
// valid for the whole run and nothing has to free it.
struct MessageEntry {
    std::uint16_t key;
    std::string_view text;
};

// Moves a run-time error number into the store's key range: 53 becomes 0x1035. Number 255 becomes
// 0x10FF, which is the unprintable key itself.
constexpr std::uint16_t numbered(int number) {
    return static_cast<std::uint16_t>(message_key::first_numbered + number);
}

/// Scanned from the first entry; the first entry with a key wins, the end key stops the scan.
constexpr std::array message_store = {
    MessageEntry{numbered(2), "Syntax error"},
    MessageEntry{numbered(3), "RETURN without GOSUB"},
    MessageEntry{numbered(4), "Out of DATA"},
    MessageEntry{numbered(5), "Illegal function call"},
    MessageEntry{numbered(6), "Overflow"},
    MessageEntry{numbered(7), "Out of memory"},
    MessageEntry{numbered(9), "Subscript out of range"},
    MessageEntry{numbered(10), "Duplicate definition"},
    MessageEntry{numbered(11), "Division by zero"},
    MessageEntry{numbered(13), "Type mismatch"},
    MessageEntry{numbered(14), "Out of string space"},
    MessageEntry{numbered(16), "String formula too complex"},
    MessageEntry{numbered(19), "No RESUME"},
    MessageEntry{numbered(20), "RESUME without error"},
    MessageEntry{numbered(24), "Device timeout"},
    MessageEntry{numbered(25), "Device fault"},
    MessageEntry{numbered(27), "Out of paper"},
    MessageEntry{numbered(39), "CASE ELSE expected"},
    MessageEntry{numbered(40), "Variable required"},
    MessageEntry{numbered(50), "FIELD overflow"},
    MessageEntry{numbered(51), "Internal error"},
    MessageEntry{numbered(52), "Bad file name or number"},
    MessageEntry{numbered(53), "File not found"},
    MessageEntry{numbered(54), "Bad file mode"},
    MessageEntry{numbered(55), "File already open"},
    MessageEntry{numbered(56), "FIELD statement active"},
    MessageEntry{numbered(57), "Device I/O error"},
    MessageEntry{numbered(58), "File already exists"},
    MessageEntry{numbered(59), "Bad record length"},
    MessageEntry{numbered(61), "Disk full"},
    MessageEntry{numbered(62), "Input past end of file"},
    MessageEntry{numbered(63), "Bad record number"},
    MessageEntry{numbered(64), "Bad file name"},
    MessageEntry{numbered(67), "Too many files"},
    MessageEntry{numbered(68), "Device unavailable"},
    MessageEntry{numbered(69), "Communication-buffer overflow"},
    MessageEntry{numbered(70), "Permission denied"},
    MessageEntry{numbered(71), "Disk not ready"},
    MessageEntry{numbered(72), "Disk-media error"},
    MessageEntry{numbered(73), "Advanced feature unavailable"},
    MessageEntry{numbered(74), "Rename across disks"},
    MessageEntry{numbered(75), "Path/File access error"},
    MessageEntry{numbered(76), "Path not found"},
    MessageEntry{message_key::unprintable, "Unprintable error"},
    MessageEntry{error::string_space_corrupt, "String space corrupt"},
    MessageEntry{error::requires_dos_2_10, "Requires DOS 2.10 or later"},
    MessageEntry{error::dos_memory_arena, "DOS memory-arena error"},
    MessageEntry{error::far_heap_corrupt, "Far heap corrupt"},
    MessageEntry{message_key::hit_any_key, "Hit any key to return to system"},
    MessageEntry{message_key::in, " in "},
    MessageEntry{message_key::module, "module "},
    MessageEntry{message_key::at_address, " at address "},
    MessageEntry{message_key::break_report, "*Break*"},
    MessageEntry{message_key::end, ""},
};

// The scan stops at the end key, so an entry placed after it would not be found. A new text
// therefore goes ahead of the last entry.
static_assert(message_store.back().key == message_key::end, "the end key closes the store");
// The trailing spaces count: the five letters are padded with three.
static_assert(module_name.size() == 8, "the module name has eight characters");

/// The text under `key`, or nothing when the scan reaches the end key first.
constexpr const MessageEntry* find_entry(std::uint16_t key) {
    for (const MessageEntry& entry : message_store) {
        // Tested before the match, so that a search for the end key itself also finds nothing.
        if (entry.key == message_key::end) return nullptr;
        if (entry.key == key) return &entry;
    }
    // With the end key last in the store, the scan has already returned above; this covers a store
    // without one.
    return nullptr;
}

}  // namespace

// Code 53 is looked up as 0x1035 and gives "File not found"; 0x800D is looked up as it stands and
// gives "*Break*". Code 1 has no entry and falls back to "Unprintable error", as does 0.
std::string_view error_message(ErrorCode code) {
    // Codes below 0x100 are error numbers and need the shift; larger codes are store keys already.
    const auto key = code < 0x100 ? numbered(code) : code;
    if (const MessageEntry* entry = find_entry(key)) return entry->text;
    // The result is used without a null check, which relies on the store keeping its entry for the
    // unprintable key.
    return find_entry(message_key::unprintable)->text;
}

// Takes the key as stored, without the shift that error_message applies: 0x1035 finds a text, 53
// does not. An empty result stands for a missing key and for the end key alike.
std::string_view message_text(std::uint16_t key) {
    const MessageEntry* entry = find_entry(key);
    return entry != nullptr ? entry->text : std::string_view{};
}

}  // namespace zentu::errors

/*
 * Converts between a PresetFile in memory and the bytes of a preset file. Encoding writes the
 * header, the chunk data and then a list that gives each chunk's ID, offset and size. Decoding
 * starts from the list offset in the header and follows the list back to the data, checking
 * positions against the buffer size. Both directions share the header layout set by the constants
 * below, and both report bad input with std::runtime_error.
 */
#include "PresetFile.h"

#include <cstdint>
#include <stdexcept>

namespace vst3probe
{
namespace
{
constexpr size_t classIdSize = 32;
// Magic, version, class ID and list offset: 4 + 4 + 32 + 8 = 48 bytes. The first chunk starts
// here, and the list offset field itself sits at byte 40.
constexpr size_t headerSize = 4 + 4 + classIdSize + 8;
constexpr int32_t formatVersion = 1;

void appendLittleEndian (std::vector<char>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<char> ((value >> (8 * i)) & 0xff));
}

uint64_t readLittleEndian (const std::vector<char>& in, size_t at, int bytes)
{
    if (at + static_cast<size_t> (bytes) > in.size())
        throw std::runtime_error ("the preset file is truncated");
    uint64_t value = 0;
    // The cast through unsigned char stops a byte such as 0x80 from being sign-extended and
    // setting all the higher bits of the value.
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t> (static_cast<unsigned char> (in[at + static_cast<size_t> (i)])) << (8 * i);
    return value;
}

std::string readId (const std::vector<char>& in, size_t at, size_t size)
{
    if (at + size > in.size())
        throw std::runtime_error ("the preset file is truncated");
    return std::string (in.begin() + static_cast<std::ptrdiff_t> (at), in.begin() + static_cast<std::ptrdiff_t> (at + size));
}
} // namespace

std::vector<char> encodePresetFile (const PresetFile& preset)
{
    if (preset.classId.size() != classIdSize)
        throw std::runtime_error ("a class ID has 32 characters, not " + std::to_string (preset.classId.size()));

    struct Entry
    {
        const char* id;
        const std::vector<char>* data;
    };
    // The order here fixes both the order of the data and that of the list, which the two loops
    // below must keep alike for the offsets to match.
    std::vector<Entry> entries { { "Comp", &preset.component } };
    if (preset.hasController)
        entries.push_back ({ "Cont", &preset.controller });

    std::vector<char> out { 'V', 'S', 'T', '3' };
    appendLittleEndian (out, formatVersion, 4);
    out.insert (out.end(), preset.classId.begin(), preset.classId.end());
    // The list follows all the data, so its offset is known before any is written: 100 component
    // bytes and 20 controller bytes give 48 + 100 + 20 = 168.
    uint64_t listOffset = headerSize;
    for (const auto& entry : entries)
        listOffset += entry.data->size();
    appendLittleEndian (out, listOffset, 8);

    for (const auto& entry : entries)
        out.insert (out.end(), entry.data->begin(), entry.data->end());

    out.insert (out.end(), { 'L', 'i', 's', 't' });
    appendLittleEndian (out, entries.size(), 4);
    // Repeats the walk over the sizes to find where each chunk was put: with the sizes 100 and 20,
    // "Comp" is at 48 and "Cont" at 148.
    uint64_t offset = headerSize;
    for (const auto& entry : entries)
    {
        out.insert (out.end(), entry.id, entry.id + 4);
        appendLittleEndian (out, offset, 8);
        appendLittleEndian (out, entry.data->size(), 8);
        offset += entry.data->size();
    }
    return out;
}

PresetFile decodePresetFile (const std::vector<char>& bytes)
{
    if (readId (bytes, 0, 4) != "VST3")
        throw std::runtime_error ("not a VST3 preset file");
    PresetFile preset;
    preset.classId = readId (bytes, 8, classIdSize);

    const auto listOffset = readLittleEndian (bytes, 40, 8);
    if (listOffset < headerSize || readId (bytes, listOffset, 4) != "List")
        throw std::runtime_error ("the preset file has no chunk list");
    const auto count = readLittleEndian (bytes, listOffset + 4, 4);

    bool hasComponent = false;
    for (uint64_t i = 0; i < count; ++i)
    {
        // The entries begin after the list's ID and count (8 bytes) and take 20 bytes each: ID 4,
        // offset 8, size 8.
        const auto at = listOffset + 8 + i * 20;
        const auto id = readId (bytes, at, 4);
        const auto offset = readLittleEndian (bytes, at + 4, 8);
        const auto size = readLittleEndian (bytes, at + 12, 8);
        // Comparing the size with the remaining bytes avoids the sum offset + size, which could
        // wrap around for huge values in the file.
        if (offset > bytes.size() || size > bytes.size() - offset)
            throw std::runtime_error ("the chunk " + id + " lies outside the file");
        std::vector<char> data (bytes.begin() + static_cast<std::ptrdiff_t> (offset),
                                bytes.begin() + static_cast<std::ptrdiff_t> (offset + size));
        // Chunks with other IDs are skipped once their bounds are checked. If an ID occurs twice,
        // the later entry wins.
        if (id == "Comp")
        {
            preset.component = std::move (data);
            hasComponent = true;
        }
        else if (id == "Cont")
        {
            preset.controller = std::move (data);
            preset.hasController = true;
        }
    }
    if (! hasComponent)
        throw std::runtime_error ("the preset file has no component state");
    return preset;
}

} // namespace vst3probe

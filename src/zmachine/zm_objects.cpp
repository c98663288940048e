/*
 * Reads and writes the object table in story memory: each object's parent, sibling and child
 * links, its attribute bits and its property list, in the small format (versions 1-3) and the
 * large one. Every lookup starts from entry(), which turns an object number into the address of
 * its entry past the table of default property words. Relation, attribute and property reads then
 * add fixed offsets to that address. Property lists are walked block by block with
 * property_header; each step charges the machine once and stops when zm_running reports false or
 * max_walk steps have passed. Object 0 yields address 0, and callers treat that as "nothing".
 */
#include "zmachine/zm_objects.h"

#include "zmachine/zm_state.h"

namespace {

// Upper bound on steps along a sibling chain or a property list. In zm_object_remove passing it
// faults; the property walks just end.
constexpr int max_walk = 65536;

// Small entries hold one-byte relations and 32 attribute bits; large ones hold two-byte relations
// and 48 bits.
bool small_format(const zm_machine* m)
{
    return m->version <= 3;
}

// Address of the object's entry, or 0 (with an error for a number past the
// format's limit).
uint32_t entry(zm_machine* m, uint16_t object)
{
    // Object 0 gives 0 with no fault, so every caller treats it as absent.
    if (object == 0)
        return 0;
    // The table opens with 31 default words (62 bytes) in the small format and 63 (126 bytes) in
    // the large one, and objects are numbered from 1: small object 2 sits at objects + 62 + 9.
    if (small_format(m)) {
        // A one-byte relation cannot name an object above 255, so such a number faults and yields
        // 0.
        if (object > 255) {
            zm_fault(m, "object %u does not exist", object);
            return 0;
        }
        return m->objects + 31 * 2 + 9u * (object - 1);
    }
    return m->objects + 63 * 2 + 14u * (object - 1);
}

uint32_t relation_address(const zm_machine* m, uint32_t e, zm_relation r)
{
    // The attribute bytes come first (4 small, 6 large), then the relations in zm_relation order:
    // the large-format sibling is at e + 6 + 2.
    return small_format(m) ? e + 4 + r : e + 6 + 2 * r;
}

uint32_t properties(zm_machine* m, uint16_t object)
{
    const uint32_t e = entry(m, object);
    // The property table pointer is the word after the relations: 4 + 3 = 7 bytes in small
    // entries, 6 + 6 = 12 in large ones.
    return e ? zm_read16(m, e + (small_format(m) ? 7 : 12)) : 0;
}

// A property block's header at `a`: number, data length and header size.
void property_header(zm_machine* m, uint32_t a, int* number, int* length, int* header)
{
    // Small: the top three bits hold length - 1 and the low five the number, so 0x43 is property 3
    // with 3 bytes. Large with bit 7 set: a second byte gives the length, where 0 means 64.
    // Otherwise bit 6 picks 2 bytes or 1.
    const uint8_t b = zm_read8(m, a);
    if (small_format(m)) {
        *number = b & 31;
        *length = (b >> 5) + 1;
        *header = 1;
    } else if (b & 0x80) {
        *number = b & 63;
        *length = zm_read8(m, a + 1) & 63;
        if (*length == 0)
            *length = 64;
        *header = 2;
    } else {
        *number = b & 63;
        *length = b & 0x40 ? 2 : 1;
        *header = 1;
    }
    // A zero byte ends the list, and callers stop on number 0.
    if (b == 0)
        *number = 0;
}

// The first property block of an object (past its name).
uint32_t first_property(zm_machine* m, uint16_t object)
{
    const uint32_t table = properties(m, object);
    if (!table)
        return 0;
    // The table begins with the name's length in words and then the name, so a 3-word name puts
    // the first block at table + 7.
    return table + 1 + 2u * zm_read8(m, table);
}

} // namespace

// Relations are a byte in the small format and a word in the large one; object 0 and bad small
// numbers read 0.
uint16_t zm_object_get(zm_machine* m, uint16_t object, zm_relation r)
{
    const uint32_t e = entry(m, object);
    if (!e)
        return 0;
    const uint32_t a = relation_address(m, e, r);
    return small_format(m) ? zm_read8(m, a) : zm_read16(m, a);
}

// In the small format the value is cut to its low 8 bits; object 0 is left untouched.
void zm_object_set(zm_machine* m, uint16_t object, zm_relation r, uint16_t value)
{
    const uint32_t e = entry(m, object);
    if (!e)
        return;
    const uint32_t a = relation_address(m, e, r);
    if (small_format(m))
        zm_write8(m, a, uint8_t(value));
    else
        zm_write16(m, a, value);
}

bool zm_attribute_test(zm_machine* m, uint16_t object, uint16_t attribute)
{
    const uint32_t e = entry(m, object);
    // Attributes past 31 (small) or 47 (large) read as unset.
    if (!e || attribute >= (small_format(m) ? 32 : 48))
        return false;
    // Attribute 0 is the top bit of the entry's first byte, so attribute 10 tests byte 1 with mask
    // 0x80 >> 2 = 0x20.
    return zm_read8(m, e + attribute / 8) & (0x80 >> (attribute % 8));
}

void zm_attribute_set(zm_machine* m, uint16_t object, uint16_t attribute, bool on)
{
    const uint32_t e = entry(m, object);
    if (!e || attribute >= (small_format(m) ? 32 : 48))
        return;
    const uint32_t a = e + attribute / 8;
    const uint8_t bit = uint8_t(0x80 >> (attribute % 8));
    const uint8_t b = zm_read8(m, a);
    // Read-modify-write keeps the other seven attributes in the byte.
    zm_write8(m, a, on ? b | bit : b & ~bit);
}

// If the object is its parent's first child, the parent's child link moves to the object's
// sibling. Otherwise the chain is walked to find the previous sibling, which is relinked. An
// object with no parent is left as it is. Its child link is never touched.
void zm_object_remove(zm_machine* m, uint16_t object)
{
    const uint16_t parent = zm_object_get(m, object, zm_parent);
    if (!parent)
        return;
    const uint16_t next = zm_object_get(m, object, zm_sibling);
    uint16_t child = zm_object_get(m, parent, zm_child);
    if (child == object) {
        zm_object_set(m, parent, zm_child, next);
    } else {
        int steps = 0;
        // If the object is not in the chain, the walk runs to its end and the object's own links
        // are still cleared.
        while (child && zm_running(m)) {
            const uint16_t sibling = zm_object_get(m, child, zm_sibling);
            if (sibling == object) {
                zm_object_set(m, child, zm_sibling, next);
                break;
            }
            child = sibling;
            zm_charge(m, 1);
            // After a fault the object keeps its parent and sibling links.
            if (++steps > max_walk) {
                zm_fault(m, "the children of object %u form a loop", parent);
                return;
            }
        }
    }
    zm_object_set(m, object, zm_parent, 0);
    zm_object_set(m, object, zm_sibling, 0);
}

// Removing first keeps the object out of two chains. The destination's old first child is read
// before the destination's child is overwritten, and it becomes the object's sibling.
void zm_object_insert(zm_machine* m, uint16_t object, uint16_t destination)
{
    if (!object || !destination)
        return;
    zm_object_remove(m, object);
    zm_object_set(m, object, zm_sibling, zm_object_get(m, destination, zm_child));
    zm_object_set(m, object, zm_parent, destination);
    zm_object_set(m, destination, zm_child, object);
}

// The name lives at the start of the property table, behind a length byte counted in words.
uint32_t zm_object_name(zm_machine* m, uint16_t object)
{
    return properties(m, object);
}

// Lists are kept in descending order, so reaching a smaller number or the end marker ends the
// search. A hit sets *length and returns the address past the header. A miss returns 0 and leaves
// *length unchanged.
uint32_t zm_property_find(zm_machine* m, uint16_t object, uint16_t property, int* length)
{
    uint32_t a = first_property(m, object);
    if (!a)
        return 0;
    for (int k = 0; k < max_walk && zm_running(m); k++) {
        int number, size, header;
        property_header(m, a, &number, &size, &header);
        if (number == 0 || number < property)
            return 0; // the list is in descending order
        if (number == property) {
            *length = size;
            return a + header;
        }
        // The next block begins header + size bytes on.
        a += header + size;
        zm_charge(m, 1);
    }
    return 0;
}

// Valid numbers are 1-31 (small) or 1-63 (large). A missing property reads its default word:
// property 5 reads the word at objects + 8. A one-byte property reads its byte; any longer one
// reads its first word.
uint16_t zm_property_get(zm_machine* m, uint16_t object, uint16_t property)
{
    const int count = small_format(m) ? 31 : 63;
    if (property == 0 || property > count) {
        zm_fault(m, "property %u does not exist", property);
        return 0;
    }
    int length = 0;
    const uint32_t a = zm_property_find(m, object, property, &length);
    if (!a)
        return zm_read16(m, m->objects + 2u * (property - 1));
    return length == 1 ? zm_read8(m, a) : zm_read16(m, a);
}

// There is no default to fall back on, so writing a missing property faults unless the object is
// 0, which is silently ignored.
void zm_property_put(zm_machine* m, uint16_t object, uint16_t property, uint16_t value)
{
    int length = 0;
    const uint32_t a = zm_property_find(m, object, property, &length);
    if (!a) {
        if (object)
            zm_fault(m, "object %u has no property %u to write", object, property);
        return;
    }
    if (length == 1)
        zm_write8(m, a, uint8_t(value));
    else
        zm_write16(m, a, value);
}

// Property 0 asks for the first number, which is 0 on an empty list. Otherwise the walk returns
// the number of the block after the one asked for, which is 0 past the last block. A property that
// is not found faults.
uint16_t zm_property_next(zm_machine* m, uint16_t object, uint16_t property)
{
    uint32_t a = first_property(m, object);
    if (!a)
        return 0;
    int number, size, header;
    property_header(m, a, &number, &size, &header);
    if (property == 0)
        return uint16_t(number);
    // The walk stops on the end marker, where number is 0.
    for (int k = 0; k < max_walk && zm_running(m) && number; k++) {
        zm_charge(m, 1);
        a += header + size;
        const int previous = number;
        property_header(m, a, &number, &size, &header);
        if (previous == property)
            return uint16_t(number);
    }
    zm_fault(m, "object %u has no property %u to follow", object, property);
    return 0;
}

// `address` is a data address from zm_property_find. In the large format the byte before it is
// either a one-byte header (bit 7 clear) or the size byte of a two-byte header (bit 7 set), so one
// byte is enough to tell the length.
uint16_t zm_property_length(zm_machine* m, uint32_t address)
{
    if (address == 0)
        return 0;
    const uint8_t b = zm_read8(m, address - 1);
    if (small_format(m))
        return uint16_t((b >> 5) + 1);
    if (b & 0x80)
        return (b & 63) ? b & 63 : 64;
    return b & 0x40 ? 2 : 1;
}

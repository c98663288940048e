// The object tree and properties, in the small (versions 1-3: 255 objects,
// 32 attributes, 9-byte entries) and large (14-byte entries) formats.
//
// Object 0 means "nothing": reading its relations gives 0 and changing it
// does nothing, as many Inform games expect. Attributes beyond the format
// read as unset. Walks along a sibling list stop after 65536 steps with an
// error, so a looped tree cannot hang the machine.
#pragma once

#include <cstdint>

struct zm_machine;

enum zm_relation { zm_parent, zm_sibling, zm_child };

uint16_t zm_object_get(zm_machine* m, uint16_t object, zm_relation r);
void zm_object_set(zm_machine* m, uint16_t object, zm_relation r, uint16_t value);

bool zm_attribute_test(zm_machine* m, uint16_t object, uint16_t attribute);
void zm_attribute_set(zm_machine* m, uint16_t object, uint16_t attribute, bool on);

// Detaches `object` from its parent; its children stay with it.
void zm_object_remove(zm_machine* m, uint16_t object);
// Makes `object` the first child of `destination`.
void zm_object_insert(zm_machine* m, uint16_t object, uint16_t destination);

// Address of the object's short name (its length byte), 0 for object 0.
uint32_t zm_object_name(zm_machine* m, uint16_t object);

// The data address and length of a property, or 0 when the object has none.
uint32_t zm_property_find(zm_machine* m, uint16_t object, uint16_t property, int* length);
uint16_t zm_property_get(zm_machine* m, uint16_t object, uint16_t property);
void zm_property_put(zm_machine* m, uint16_t object, uint16_t property, uint16_t value);
uint16_t zm_property_next(zm_machine* m, uint16_t object, uint16_t property);
// The length of the property whose data starts at `address` (0 for 0).
uint16_t zm_property_length(zm_machine* m, uint32_t address);

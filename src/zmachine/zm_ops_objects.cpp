// Object tree, attributes and properties.
#include "zmachine/zm_execute.h"
#include "zmachine/zm_objects.h"
#include "zmachine/zm_state.h"

namespace {

// Operands are passed by value here; the handlers only read them.
inline uint16_t a0(zm_machine* m) { return m->operands[0]; }
inline uint16_t a1(zm_machine* m) { return m->operands[1]; }

// Object 0 has parent 0, so `jin 0 0` branches.
void op_jin(zm_machine* m) { zm_branch(m, zm_object_get(m, a0(m), zm_parent) == a1(m)); }
void op_test_attr(zm_machine* m) { zm_branch(m, zm_attribute_test(m, a0(m), a1(m))); }
void op_set_attr(zm_machine* m) { zm_attribute_set(m, a0(m), a1(m), true); }
void op_clear_attr(zm_machine* m) { zm_attribute_set(m, a0(m), a1(m), false); }
void op_insert_obj(zm_machine* m) { zm_object_insert(m, a0(m), a1(m)); }
void op_remove_obj(zm_machine* m) { zm_object_remove(m, a0(m)); }
void op_get_parent(zm_machine* m) { zm_store(m, zm_object_get(m, a0(m), zm_parent)); }

void op_get_sibling(zm_machine* m)
{
    // Stores the sibling and branches only when there is one.
    const uint16_t object = zm_object_get(m, a0(m), zm_sibling);
    zm_store(m, object);
    zm_branch(m, object != 0);
}

void op_get_child(zm_machine* m)
{
    const uint16_t object = zm_object_get(m, a0(m), zm_child);
    zm_store(m, object);
    zm_branch(m, object != 0);
}

void op_get_prop(zm_machine* m) { zm_store(m, zm_property_get(m, a0(m), a1(m))); }
void op_put_prop(zm_machine* m) { zm_property_put(m, a0(m), a1(m), m->operands[2]); }
void op_get_next_prop(zm_machine* m) { zm_store(m, zm_property_next(m, a0(m), a1(m))); }
// The operand is a data address from get_prop_addr, and 0 gives 0.
void op_get_prop_len(zm_machine* m) { zm_store(m, zm_property_length(m, a0(m))); }

void op_get_prop_addr(zm_machine* m)
{
    int length = 0;
    // Stores 0 when the property is missing; the length is not used.
    zm_store(m, uint16_t(zm_property_find(m, a0(m), a1(m), &length)));
}

} // namespace

// The version is not used: zm_objects handles the format differences itself.
void zm_fill_objects(zm_opcode_tables* t, int)
{
    t->two[6] = op_jin;
    t->two[10] = op_test_attr;
    t->two[11] = op_set_attr;
    t->two[12] = op_clear_attr;
    t->two[14] = op_insert_obj;
    t->two[17] = op_get_prop;
    t->two[18] = op_get_prop_addr;
    t->two[19] = op_get_next_prop;
    t->one[1] = op_get_sibling;
    t->one[2] = op_get_child;
    t->one[3] = op_get_parent;
    t->one[4] = op_get_prop_len;
    t->one[9] = op_remove_obj;
    t->var[3] = op_put_prop;
}

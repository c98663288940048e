// read and read_char: the machine stops, the host answers (zm_machine.h),
// and the instruction finishes. Timer routines run between waits.
#pragma once

#include <cstdint>

struct zm_machine;

// A timer routine returned `value`: end the input (true) or wait again.
void zm_interrupt_returned(zm_machine* m, uint16_t value);

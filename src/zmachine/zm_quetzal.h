// Quetzal saved games: IFhd (which story), CMem or UMem (dynamic memory),
// Stks (routine calls and stacks). A save made while waiting for input
// carries a "LNXI" chunk: play resumes by running that input instruction
// again rather than by finishing a save instruction.
#pragma once

#include "zmachine/zm_snapshot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct zm_machine;

void zm_quetzal_write(const zm_machine* m, const zm_snapshot& s, std::vector<uint8_t>* out);
// 0, or -1 with *error saying why the bytes are not a save of this story.
int zm_quetzal_read(const zm_machine* m, const uint8_t* data, size_t size, zm_snapshot* out, std::string* error);

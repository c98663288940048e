// The status line of versions 1 to 3, read from the first three globals.
#pragma once

struct zm_machine;

void zm_update_status_line(zm_machine* m);

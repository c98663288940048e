// The files a game's author leaves out of its archive: the lines of the
// ".packignore" file in the game folder, one glob a line.
//
//   walkthrough.txt     a name without '/' is matched in every folder
//   *.bak               '*' and '?' do not cross a '/', [abc] is a set
//   notes/              a trailing '/' matches folders only (and a folder
//                       left out takes everything in it)
//   /expected.txt       a name with a '/' is matched from the game folder
//   pics/draft-*.png
//   # a comment         blank lines and lines starting with '#' are skipped
#pragma once

// Longest glob line used; longer lines never match.
constexpr int pack_ignore_max_line = 1024;

// True when `relative` (a path inside the game folder, '/' between names,
// no leading '/') is listed by the .packignore text `rules`; is_dir tells
// whether it names a folder. The file ".packignore" itself is always left
// out.
bool pack_ignored(const char* rules, const char* relative, bool is_dir);

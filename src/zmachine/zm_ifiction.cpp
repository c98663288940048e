// The iFiction record (XML) read with expat: the first story's
// identification, bibliographic and zcode cover fields.
#include "zmachine/zm_blorb.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// State shared by the expat callbacks through the user-data pointer. stories counts the story
// elements opened so far, so fields are taken only while it is 1.
struct reader {
    zm_ifiction* out;
    std::vector<std::string> path; // element names from the root
    std::string text;              // of the innermost element
    int stories = 0;
    std::string cover;
};

// The local name, past any namespace prefix.
std::string local(const char* name)
{
    // The last colon counts, so "a:b:c" gives "c".
    const char* colon = strrchr(name, ':');
    return colon ? colon + 1 : name;
}

void XMLCALL on_start(void* user, const char* name, const char**)
{
    auto* r = static_cast<reader*>(user);
    const std::string n = local(name);
    // A br inside a description adds a line break without clearing the text, so the description
    // goes on accumulating. It is pushed so that its end tag has something to pop.
    if (n == "br" && !r->path.empty() && r->path.back() == "description") {
        r->text += "\n";
        r->path.push_back(n);
        return;
    }
    // Once a second story opens, the count stays at 2 and on_end ignores every later field.
    if (n == "story")
        r->stories++;
    r->path.push_back(n);
    // Each start tag clears the text, so only an element's text after its last child is kept.
    r->text.clear();
}

// Trims white space at both ends and folds inner runs (but keeps the
// paragraph breaks of a description).
std::string tidy(const std::string& s)
{
    // Every newline once some text exists, whether from a br or from the XML itself, becomes a
    // break. For example "  A \n  B  " gives "A\nB".
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == '\n' && !out.empty()) {
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            out += '\n';
            space = false;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = !out.empty() && out.back() != '\n';
        } else {
            if (space)
                out += ' ';
            space = false;
            out += c;
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n'))
        out.pop_back();
    return out;
}

void XMLCALL on_end(void* user, const char*)
{
    auto* r = static_cast<reader*>(user);
    // Guards against an end tag arriving with no element open.
    if (r->path.empty())
        return;
    const std::string n = r->path.back();
    r->path.pop_back();
    if (n == "br")
        return;
    // After the pop, the element still needs a parent on the path to be matched.
    if (r->stories != 1 || r->path.size() < 2)
        return; // only the first story's fields
    const std::string& parent = r->path.back();
    zm_ifiction* o = r->out;
    const std::string value = tidy(r->text);
    // The first ifid is kept and later ones are ignored; for every other field, the last one wins.
    if (parent == "identification" && n == "ifid" && o->ifid.empty())
        o->ifid = value;
    else if (parent == "bibliographic" && n == "title")
        o->title = value;
    else if (parent == "bibliographic" && n == "author")
        o->author = value;
    else if (parent == "bibliographic" && n == "headline")
        o->headline = value;
    else if (parent == "bibliographic" && n == "description")
        o->description = value;
    else if (parent == "bibliographic" && n == "firstpublished")
        o->first_published = value;
    else if ((parent == "zcode" || parent == "cover") && n == "coverpicture")
        o->cover_picture = atoi(value.c_str());
    // Cleared so that the parent's end tag does not take this child's text as its own.
    r->text.clear();
}

void XMLCALL on_text(void* user, const char* s, int length)
{
    auto* r = static_cast<reader*>(user);
    // Text is appended only while it is under 16384 bytes, so one last piece can take it past
    // that.
    if (r->text.size() < 16384)
        r->text.append(s, size_t(length));
}

} // namespace

int zm_ifiction_parse(const char* xml, size_t size, zm_ifiction* out)
{
    *out = zm_ifiction{};
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        return -1;
    reader r{out, {}, {}, 0, {}};
    XML_SetUserData(parser, &r);
    XML_SetElementHandler(parser, on_start, on_end);
    XML_SetCharacterDataHandler(parser, on_text);
    // At most 16 MiB is parsed, in a single final call. On a parse error the result is -1, but
    // fields already filled are kept.
    const bool ok = XML_Parse(parser, xml, int(std::min<size_t>(size, 1u << 24)), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok ? 0 : -1;
}

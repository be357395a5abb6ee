#pragma once

#include <string>
#include <string_view>

// Replaces the file `path` names with `bytes`, as the field's tools replace a file in use: a new
// file beside it with the original's owner, group and mode, written and synced, then renamed over
// it, so that a reader sees the old file or the new one, never a part. A link is followed, and
// the file it names replaced. The original stays beside it under the first free name of
// PATH.orig, PATH.orig.1, PATH.orig.2 …, which `kept` is set to. Returns 0, or the errno of the
// step that failed; the original is then as it was.
int replace_file(const std::string& path, std::string_view bytes, std::string& kept);

#pragma once
// The file-system operations of the installer: copying, deleting by name and by pattern,
// creating and removing folders. None of them changes the current directory.

#include <string>
#include <vector>

namespace lumisett::setup {

// `folder` + "/" + `name` (no doubled "/" when `folder` is the root).
std::string JoinPath(const std::string& folder, const std::string& name);

// `path` cut at its last "/" (the part before it); empty when there is none.
std::string ParentFolder(const std::string& path);

// True when `path` is a folder the process may enter.
bool IsSearchableFolder(const std::string& path);

// True when something (a file, a folder, a link) stands at `path`.
bool PathExists(const std::string& path);

// Copies `source` over `target` with the source's permission bits. The copy is made beside the
// target and renamed into place, so a running program can be replaced and a failed copy
// leaves the old target as it was. Copying a file onto itself succeeds without touching it.
// False, with the reason in `error`, when the source cannot be read or the target cannot be
// written (a folder standing where the file goes, a missing folder, no permission).
bool CopyFileOver(const std::string& source, const std::string& target, std::string& error);

// Deletes the file; a file that is not there counts as deleted. Never deletes a folder.
bool DeleteFile(const std::string& path);

// Deletes the files in `folder` whose names match the shell pattern `pattern` ("*.so").
void DeleteMatchingFiles(const std::string& folder, const std::string& pattern);

// Creates `folder` and the missing folders above it; true when it exists afterwards.
bool MakeFolders(const std::string& folder);

// Removes `folder` when it is empty; false otherwise.
bool RemoveEmptyFolder(const std::string& folder);

} // namespace lumisett::setup

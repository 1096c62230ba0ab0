#ifndef HOST_DOS_RAMDISK_H
#define HOST_DOS_RAMDISK_H
/*
 * RAM:, the volume held in memory: one per System, made on its first use and
 * gone with the System. dos.library resolves a name on it as on any volume
 * (components matched without case, '/' to the parent) and gives its files
 * and locks as for a disk; only where the bytes are kept differs.
 *
 * An assign whose target is "RAM:" or "RAM:dir/..." (SystemConfig's envDir
 * set to "RAM:Env", say) lies in RAM:; its directories are made when the
 * assign is set, as the platform's startup makes RAM:Env and RAM:T.
 *
 * As on the host's disk, deleting a file that is still open takes its name
 * away at once and its bytes when the last handle is closed; a lock does not
 * hold a file.
 */
#include <exec/types.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

class System;

namespace ram {

using Path = std::vector<std::string>; // components below RAM:'s root

/* Whether an assign's target (or "RAM:" itself) lies in RAM:, and where. */
std::optional<Path> TargetOf(const std::filesystem::path& target);

/* Makes the directories of path that are missing (for an assign's target). */
void MakeDirs(System& sys, const Path& path);

enum class Kind { None, File, Dir };
Kind Stat(System& sys, const Path& path);

/* The entry of dir as RAM: spells it, when one matches without case; else comp. */
std::string MatchCase(System& sys, const Path& dir, std::string comp);

/* A stream on the file at path (made when create, emptied when truncate), or
 * NULL with the DOS error in *err. */
std::FILE* Open(System& sys, const Path& path, bool create, bool truncate, int32* err);

/* 0, or the DOS error. */
int32 Delete(System& sys, const Path& path);
int32 Rename(System& sys, const Path& from, const Path& to);

/* The whole file, for readers that take a file at once (icon.library). */
std::optional<std::vector<uint8>> Read(System& sys, const Path& path, std::size_t limit);

/* Copies the host directory from, with its subdirectories, into RAM: at dir
 * (made when missing), as the platform's startup copies ENVARC: into ENV:.
 * What cannot be read is left out, as a copy that goes on past an error
 * would; a file of the same name there is replaced. */
void CopyIn(System& sys, const std::filesystem::path& from, const Path& dir);

/* Every file on RAM:, as "RAM:dir/name", sorted (the host's view). */
std::vector<std::string> Files(System& sys);

/* The names in the directory at dir, files and directories, in the order
 * made (none for what is no directory); and a file's size (0 for what is
 * none), for Examine and ExNext. */
std::vector<std::string> Entries(System& sys, const Path& dir);
std::size_t SizeOf(System& sys, const Path& path);

} // namespace ram
} // namespace host

#endif

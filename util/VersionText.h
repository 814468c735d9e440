#pragma once

#include <string>

/** What a program of ours prints for --version: its name and version, the copyright and the
    licence, as GNU programs word it. */
inline std::string versionText (const std::string& program, const std::string& version)
{
    return program + " " + version
           + "\n"
             "Copyright (C) 2026 Vornik developers\n"
             "License AGPLv3+: GNU AGPL version 3 or later <https://www.gnu.org/licenses/agpl.html>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n";
}

#pragma once

#include <string>

namespace claphost
{
// Runs every host check on the .clap at path; prints a line per check. 0 when all pass.
int runChecks (const std::string& path);
}

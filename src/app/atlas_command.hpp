#pragma once
// `starledger atlas QUERY [--limit N]`: the offline atlas's matches for QUERY
// as a JSON array on standard output, best first.

namespace sl::app {

// argv holds the arguments after the program name, "atlas" first. Exit
// status 0 with the array on stdout (an empty array when nothing matches);
// 2 for bad arguments with a one-line message on stderr.
int runAtlasCommand(int argc, char** argv);

}  // namespace sl::app

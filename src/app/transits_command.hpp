#pragma once
// `starledger transits ...`: the transit hit-list of a span for one birth,
// as JSON on standard output, for scripting and for checking the dates
// against other programs.

namespace sl::app {

// argv holds the arguments after "transits" (a leading "transits" itself,
// argv[0] style, is skipped):
//   --date YYYY-MM-DD --time HH:MM[:SS] [--tz ZONE] [--lat D --lon D]
//   --from YYYY-MM-DD --to YYYY-MM-DD [--bodies LIST] [--points LIST]
//   [--aspects LIST] [--orb D] [--now YYYY-MM-DDTHH:MM[:SS]Z]
// Exit status 0 with the list on stdout; 2 for bad arguments and 1 when the
// ephemeris data are missing, with a one-line message on stderr.
int runTransitsCommand(int argc, char** argv);

}  // namespace sl::app

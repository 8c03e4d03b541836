#pragma once
// `starledger chart ...`: one natal chart as JSON on standard output, for
// scripting and for checking the engine's numbers against other programs.

namespace sl::app {

// argv holds the arguments after "chart" (a leading "chart" itself, argv[0]
// style, is skipped):
//   --date YYYY-MM-DD --time HH:MM[:SS] [--tz ZONE] [--lat D --lon D] [--houses NAME]
// Exit status 0 with the chart on stdout; 2 for bad arguments and 1 when the
// ephemeris data are missing, with a one-line message on stderr.
int runChartCommand(int argc, char** argv);

}  // namespace sl::app

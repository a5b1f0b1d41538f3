// framora-cli: the command-line front end over the same back end as the window.
#ifndef FRAMORA_CLI_CLI_APP_H_
#define FRAMORA_CLI_CLI_APP_H_

namespace framora::cli {

// Parses the command line, runs the sub-command and returns the process exit status.
int run_cli(int argc, char** argv);

}  // namespace framora::cli

#endif  // FRAMORA_CLI_CLI_APP_H_

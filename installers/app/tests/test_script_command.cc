// The command that runs a script with the shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_command.h"

namespace velmora {
namespace {

// Catches a shell option or command string in the script's command.
TEST(ScriptCommand, BashWithThePathAlone) {
  const command c = scriptCommand("/tmp/x/mac.sh");
  EXPECT_EQ(c.program, "/bin/bash");
  EXPECT_EQ(c.argv, (std::vector<std::string>{"/bin/bash", "/tmp/x/mac.sh"}));
}

}  // namespace
}  // namespace velmora

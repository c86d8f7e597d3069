# The tool's process tests against vekdb.exe under Wine: what does not apply on Windows, with the
# reason. Included by CMakeLists.txt beside this file, and on Linux by the check that every name
# here still names a test (check_tool_test_exclusions.cmake).

# tool_unwritable_test: runs the tool as another user and remounts a folder read-only, which
# only POSIX has; a database that this user cannot write is tested under Windows in
# tests/windows/tool_machine_database_test.sh.
# tool_terminal_test: colour and the progress line on a POSIX pseudo-terminal; Windows colour
# is off, since a console shows escape codes as text.
# tool_confirm_test: answers remove's question on a POSIX pseudo-terminal; the refusal without
# a terminal runs on Windows too (tool_remove_targets_test).
# tool_completion_test, tool_completion_terminal_test: run the bash completion, and read the
# manual page, neither of which a Windows installation has.
set(VEKDB_TOOL_TESTS_NOT_ON_WINDOWS tool_unwritable_test tool_terminal_test tool_confirm_test
  tool_completion_test tool_completion_terminal_test)

# A negative gtest filter of the cases that rely on POSIX:
#   ToolCommandsTest.WithoutDbTheMachineWideDatabaseIsUsed,
#   ToolFailuresTest.AMissingMachineWideDatabaseSaysWhereItLookedAndLeavesTheDiskAsItWas,
#   ToolRemoveTest.TheMachineWideDatabaseIsRemovedFromWithYes: point the machine-wide
#     location into the test's folder through the environment, which only the POSIX stand-in
#     reads; on Windows the location is the real common-files folder, which the tests under
#     tests/windows use.
#   ToolOutputErrorsTest.AFullDiskFailsEveryCommand: /dev/full.
#   Readers/DeepTreeTest.*: reads the JSON back with jq and python3 through the shell.
#   ToolDryRunCleanupTest.AnInterruptedDryRunLeavesNoCopyBehind: needs a console, so it runs
#     as tool_interrupted_in_a_console below.
set(VEKDB_TOOL_TEST_FILTER_ON_WINDOWS "-ToolCommandsTest.WithoutDbTheMachineWideDatabaseIsUsed:\
ToolFailuresTest.AMissingMachineWideDatabaseSaysWhereItLookedAndLeavesTheDiskAsItWas:\
ToolRemoveTest.TheMachineWideDatabaseIsRemovedFromWithYes:\
ToolOutputErrorsTest.AFullDiskFailsEveryCommand:\
Readers/DeepTreeTest.*:\
ToolDryRunCleanupTest.AnInterruptedDryRunLeavesNoCopyBehind")

# Ctrl-C reaches a program only through the console it shares with the sender, and under Wine a
# program has a console only when it runs on a terminal: the interrupted dry run runs once more,
# on the pseudo-terminal of script(1). Run without a console, the same test skips itself.
set(VEKDB_TOOL_CONSOLE_TEST ToolDryRunCleanupTest.AnInterruptedDryRunLeavesNoCopyBehind)

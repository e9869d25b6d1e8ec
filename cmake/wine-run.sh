#!/bin/sh
# Runs a Windows program of the build under Wine: `sh wine-run.sh PROGRAM
# ARGUMENTS...`, with WINEPREFIX set by the caller.
#
# The Wine server and the services Wine starts with it must not hold the
# caller's files open: started by the program, they would inherit its
# standard output and error and keep the caller (CTest reading the output)
# waiting until the server ends. So the server is started apart first and,
# when it is new, Wine's services with it, with nothing of the caller's open.
# The server stays 30 seconds after the last program, so that the programs
# of one test run share it.
if wineserver -p30 </dev/null >/dev/null 2>&1; then
  wine cmd /c exit </dev/null >/dev/null 2>&1
fi
exec wine "$@"

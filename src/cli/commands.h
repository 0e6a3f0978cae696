#pragma once
// The subcommands of quenbsl-cli; argv[1] is the command's own name.

int RunPorts(int argc, char** argv);
int RunIdentify(int argc, char** argv);
int RunImage(int argc, char** argv);
int RunFlash(int argc, char** argv);
int RunSetTime(int argc, char** argv);
int RunEraseData(int argc, char** argv);
int RunSensor(int argc, char** argv);
int RunSettings(int argc, char** argv);
int RunUpdate(int argc, char** argv);

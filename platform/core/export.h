#pragma once
// Symbols of libfinora_platform and of the two plug-ins are hidden unless marked.
#define FINORA_API __attribute__((visibility("default")))

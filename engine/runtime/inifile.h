// The text settings file. Placeholder until settings files exist.
#pragma once

class IniFile {};

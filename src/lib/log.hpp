#pragma once
// Log statements keep their place in the code but have no sink: they compile to nothing.
#define VELK_LOG_INFO(...) ((void)0)
#define VELK_LOG_WARN(...) ((void)0)

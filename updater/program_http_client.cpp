#include "updater/program.h"

// Kept apart from the rest of the state so that only code that talks to the
// network links the HTTP backend. Created by InitializePlatform.
std::unique_ptr<Quillmarsh::Platform::HttpClient> Program::HttpClient;

// The program's main frame: begin of job, the command loop, end of job.
#pragma once

namespace lumbra {

int ProgramMain(int argc, char** argv);

}  // namespace lumbra

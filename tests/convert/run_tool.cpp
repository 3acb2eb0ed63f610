/*
 * Packs the program, its arguments, working directory, extra environment and file size cap into
 * one RunOptions and hands it to Run.
 */
#include "convert/run_tool.h"

namespace lumbra::test {

RunResult RunTool(const std::string& program, const std::vector<std::string>& args,
                  const std::string& dir, const std::vector<std::string>& env,
                  long file_limit) {
  RunOptions o;
  // The program itself goes first in args, ahead of the caller's arguments.
  o.args.push_back(program);
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.dir = dir;
  o.env = env;
  o.file_limit = file_limit;
  return Run(o);
}

}  // namespace lumbra::test

// Prints, as a JSON array, the arguments the host gives the Vercel CLI to set a
// variable, so the contract tests can hand them to the real CLI's parser.
#include <iostream>
#include <nlohmann/json.hpp>

#include "commands/vercel_env.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: print_vercel_env_arguments NAME ENVIRONMENT [SCOPE]\n";
    return 2;
  }
  const std::string scope = argc == 4 ? argv[3] : "";
  std::cout << nlohmann::json(velarto::vercel_env_arguments(argv[1], argv[2], scope)).dump() << '\n';
  return 0;
}

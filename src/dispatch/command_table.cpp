#include "dispatch/command_table.hpp"

namespace durnavel {

void CommandTable::add_sync(std::string name, SyncHandler handler) {
  commands_.insert_or_assign(std::move(name), Command{std::move(handler)});
}

void CommandTable::add_blocking(std::string name, SyncHandler handler) {
  commands_.insert_or_assign(std::move(name), Command{BlockingHandler{std::move(handler)}});
}

void CommandTable::add_async(std::string name, AsyncHandler handler) {
  commands_.insert_or_assign(std::move(name), Command{std::move(handler)});
}

void CommandTable::add_async(std::string name, AsyncTextHandler handler) {
  commands_.insert_or_assign(std::move(name), Command{std::move(handler)});
}

const CommandTable::Command* CommandTable::find(const std::string& name) const {
  auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : &found->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

}  // namespace durnavel

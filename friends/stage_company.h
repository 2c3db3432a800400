// The three stage performers (the stage's `company`). For now none is hired.
#pragma once

namespace city {

class drive;

class stage_company {
 public:
  bool hired = false;
  void tick(drive& game, double dt);
  void release();
};

}  // namespace city

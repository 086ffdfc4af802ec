#pragma once

namespace bultera {

class TImpQuery;
class TListView;
class TPaquete;

// The packages waiting for their number, as the numbering window lists them:
// id (eight digits), sender, recipient, first merchandise, and two empty
// columns for the number and the errors of a pass. Rows start unticked.
void cargo_pendientes(TImpQuery& cons, TPaquete& paquete, TListView& lista);

}  // namespace bultera

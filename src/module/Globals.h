#pragma once

// The module-wide shared instances. The first six live from load (LibInit) to LibExit and are
// owned by the module's application object; F_Conta_Corrente_Produto is the ledger screen of the
// latest opening (null once it is destroyed).

class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;
class TF_Erro;
class TDataModule_Library;
class TF_Conta_Corrente_Produto;

extern TF_PesquisaGlobal* F_PesquisaGlobal;
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
extern TF_Erro* F_Erro;
extern TDataModule_Library* DataModule_Library;
extern TF_Conta_Corrente_Produto* F_Conta_Corrente_Produto;

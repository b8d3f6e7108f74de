/*
 * Defines the shared instance pointers; their constant null initialisation precedes the load hook,
 * so it cannot overwrite LibInit's assignments.
 */
#include "module/Globals.h"

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;
TF_Erro* F_Erro = nullptr;
TDataModule_Library* DataModule_Library = nullptr;
TF_Conta_Corrente_Produto* F_Conta_Corrente_Produto = nullptr;

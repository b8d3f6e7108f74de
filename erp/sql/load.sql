-- Loads the reference ERP database into the current (empty) database. Run by erp/load.
\set ON_ERROR_STOP 1
\getenv role_salt TALVO_ROLE_SALT
\getenv role_hash TALVO_ROLE_HASH
SET client_min_messages = warning;

\ir 00_papeis_esquemas.sql
\ir 01_oracle.sql
\ir 03_guarda.sql

SET ROLE talvo_dono;
\ir 02_sessao.sql
\ir 10_tabelas.sql
\ir 11_dados_referencia.sql
\ir 12_totais_mes.sql
\ir 20_pkg_talvo.sql
\ir 21_pkg_erro.sql
\ir 22_pkg_inconsistencia_contabil.sql
\ir 23_pkg_consulta_estoque.sql
\ir 24_pkg_conta_corrente_lote.sql
\ir 25_saldos_conta_corrente.sql
\ir 40_gerador.sql
\ir 30_privilegios.sql
\ir 31_seguranca.sql
RESET ROLE;

-- Who may do what. ERP logins hold TALVO_USER without inheriting it: before SET ROLE they reach
-- only the hand-over table and the role check; after it, what TALVO_USER is granted here.

-- Reachable by any login (the host writes its hand-over rows; the role is enabled from here).
GRANT USAGE ON SCHEMA talvo TO PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON talvo.talvo_session TO PUBLIC;
GRANT EXECUTE ON FUNCTION talvo.talvo_session__linhas() TO PUBLIC;
GRANT EXECUTE ON FUNCTION talvo.chave_sessao() TO PUBLIC;
GRANT EXECUTE ON FUNCTION talvo.habilita_role(text, text) TO PUBLIC;
GRANT EXECUTE ON PROCEDURE talvo.set_role_identified(text, text) TO PUBLIC;
-- The error dialog translates a refused role activation before the role is enabled.
GRANT EXECUTE ON FUNCTION talvo.pkg_erro__mensagem_erro(text) TO PUBLIC;

-- The application role.
GRANT USAGE ON SCHEMA talvo_mat, talvo_ven, talvo_pcp, talvo_fis TO talvo_user;

GRANT SELECT ON talvo.config_talvo, talvo_fis.empresa, talvo_fis.periodo_contabil,
                talvo_mat.unidade_medida, talvo_mat.material, talvo_ven.produto,
                talvo_mat.almoxarifado, talvo_mat.almoxarifado_material,
                talvo_mat.tipo_movimentacao, talvo_mat.objeto_custo, talvo_mat.saldo_estoque
      TO talvo_user;
-- A movement's author, terminal and entry time are the server's (column defaults): the role
-- writes every other column.
GRANT SELECT, DELETE ON talvo_mat.conta_corrente_estoque TO talvo_user;
DO $$
DECLARE
    colunas text;
BEGIN
    SELECT string_agg(quote_ident(a.attname), ', ' ORDER BY a.attnum) INTO colunas
      FROM pg_catalog.pg_attribute a
     WHERE a.attrelid = 'talvo_mat.conta_corrente_estoque'::regclass AND a.attnum > 0 AND NOT a.attisdropped
       AND a.attname NOT IN ('usuario', 'nome_terminal', 'data_digitacao');
    EXECUTE format('GRANT INSERT (%s), UPDATE (%s) ON talvo_mat.conta_corrente_estoque TO talvo_user', colunas, colunas);
END
$$;
GRANT USAGE ON SEQUENCE talvo_mat.seq_conta_corrente_estoque TO talvo_user;
-- The module reads and empties the session's inconsistencies; only the package records them.
GRANT SELECT, DELETE ON talvo_fis.inconsistencia_contabilizacao TO talvo_user;

GRANT EXECUTE ON FUNCTION talvo.exige_role_habilitada() TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.role_habilitada() TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.empresas_permitidas() TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.empresas_sessao() TO talvo_user;
GRANT EXECUTE ON PROCEDURE talvo.set_nls_parameters() TO talvo_user;
GRANT EXECUTE ON PROCEDURE talvo.pkg_talvo__set_empresa(numeric) TO talvo_user;
GRANT EXECUTE ON PROCEDURE talvo.pkg_talvo__set_empresa(double precision) TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.pkg_talvo__get_empresa() TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.pkg_talvo__direito(text) TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.pkg_talvo__get_no_insert() TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.pkg_talvo__get_no_update() TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.pkg_talvo__get_no_delete() TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.permissao_empresa(numeric) TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo.permissao_empresa(double precision) TO talvo_user;
GRANT EXECUTE ON PROCEDURE talvo_fis.pkg_inconsistencia_contabil__grava_inconsistencia() TO talvo_user;
GRANT EXECUTE ON PROCEDURE talvo_fis.pkg_inconsistencia_contabil__zera_inconsistencia() TO talvo_user;
GRANT EXECUTE ON PROCEDURE talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(numeric, numeric, timestamp, timestamp) TO talvo_user;
GRANT EXECUTE ON PROCEDURE talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(double precision, double precision, timestamp, timestamp) TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto() TO talvo_user;
-- The ledger function is inlined into the caller's query: the caller reads its view (the view
-- reads the owner-only tables with the owner's rights, and only the caller's session's rows).
GRANT SELECT ON talvo_pcp.conta_corrente_produto_linhas TO talvo_user;
GRANT EXECUTE ON PROCEDURE talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque(timestamp, timestamp) TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo_mat.conta_corrente_estoque__empresa() TO talvo_user;
GRANT EXECUTE ON FUNCTION talvo_mat.conta_corrente_estoque__valor_total() TO talvo_user;

-- TALVO_USER's rights count only in a session that enabled it with its password: a member can
-- SET ROLE without one. Every table the role reaches shows nothing to another session (the
-- policy is false, never an error: an error raised from a row condition would tell the caller
-- that a hidden row passed its own conditions), and company data only the login's companies'
-- rows. The functions run once per statement (the sub-selects). The packages run as the owner,
-- who is not subject to these policies, and check the same through talvo.permissao_empresa /
-- talvo.empresas_permitidas.
DO $$
DECLARE
    t regclass;
BEGIN
    FOREACH t IN ARRAY ARRAY['talvo.config_talvo', 'talvo_mat.unidade_medida', 'talvo_mat.material',
                             'talvo_ven.produto', 'talvo_mat.tipo_movimentacao']::regclass[] LOOP
        EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('CREATE POLICY role_habilitada ON %s USING ((SELECT talvo.role_habilitada()))', t);
    END LOOP;
    FOREACH t IN ARRAY ARRAY['talvo_fis.empresa', 'talvo_fis.periodo_contabil', 'talvo_mat.almoxarifado',
                             'talvo_mat.saldo_estoque']::regclass[] LOOP
        EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('CREATE POLICY empresa_permitida ON %s'
                       ' USING (codigo_empresa = ANY ((SELECT talvo.empresas_sessao())::numeric[]))', t);
    END LOOP;
END
$$;

-- A warehouse's materials go with the warehouse; a cost object without a company is shared.
ALTER TABLE talvo_mat.almoxarifado_material ENABLE ROW LEVEL SECURITY;
CREATE POLICY empresa_permitida ON talvo_mat.almoxarifado_material
    USING (EXISTS (SELECT FROM talvo_mat.almoxarifado a
                    WHERE a.codigo_almoxarifado = almoxarifado_material.codigo_almoxarifado
                      AND a.codigo_empresa = ANY ((SELECT talvo.empresas_sessao())::numeric[])));
ALTER TABLE talvo_mat.objeto_custo ENABLE ROW LEVEL SECURITY;
CREATE POLICY empresa_permitida ON talvo_mat.objeto_custo
    USING (CASE WHEN codigo_empresa IS NULL THEN (SELECT talvo.role_habilitada())
                ELSE codigo_empresa = ANY ((SELECT talvo.empresas_sessao())::numeric[]) END);

ALTER TABLE talvo_mat.conta_corrente_estoque ENABLE ROW LEVEL SECURITY;
CREATE POLICY empresa_permitida ON talvo_mat.conta_corrente_estoque
    USING (codigo_empresa = ANY ((SELECT talvo.empresas_sessao())::numeric[]))
    WITH CHECK (codigo_empresa = ANY ((SELECT talvo.empresas_sessao())::numeric[]));

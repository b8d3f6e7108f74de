-- TALVO_PCP.PKG_CONTA_CORRENTE_LOTE.ATUALIZA_ESTOQUE: recalculation of the stock balances of a
-- period, in the calling transaction (the caller commits).
--
-- Scope: the warehouses of the session's current company, or of every company the user may see
-- when no company is current. For each warehouse, material and day of the period with movements,
-- TALVO_MAT.SALDO_ESTOQUE gets the day's entries and exits and the closing balance (all
-- movements up to that day) with the weighted average cost of the entries up to that day, and
-- the monthly totals of the movements (talvo_mat.conta_corrente_estoque_mes) of every month the
-- period touches are rebuilt.
-- A period that touches a closed accounting period is refused by the online accounting run
-- (CTB_ONLINE); the failure is remembered for GRAVA_INCONSISTENCIA.

-- One row per company, locked by a recalculation of that company. Owner-only: no login can take
-- the lock and hold a recalculation back.
CREATE TABLE talvo_pcp.recalculo_empresa (
    codigo_empresa numeric PRIMARY KEY
);

CREATE PROCEDURE talvo_pcp.pkg_conta_corrente_lote__atualiza_estoque(
    p_data_inicial timestamp, p_data_final timestamp)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET work_mem = '256MB'
SET jit = off
AS $$
DECLARE
    v_ini       timestamp;
    v_fim       timestamp;
    v_empresa   numeric := talvo.pkg_talvo__get_empresa();
    v_empresas  numeric[];
    v_almoxarifados numeric[];
    v_fechado   talvo_fis.periodo_contabil%ROWTYPE;
BEGIN
    IF p_data_inicial IS NULL OR p_data_final IS NULL THEN
        RAISE EXCEPTION 'ORA-20002: Informe a data inicial e a data final do período.';
    END IF;
    v_ini := date_trunc('day', p_data_inicial);
    v_fim := date_trunc('day', p_data_final) + interval '1 day';
    IF v_ini >= v_fim THEN
        RAISE EXCEPTION 'ORA-20003: Período inválido: a data inicial (%) é posterior à data final (%).',
              to_char(p_data_inicial, 'DD/MM/YYYY'), to_char(p_data_final, 'DD/MM/YYYY');
    END IF;

    IF v_empresa IS NOT NULL THEN
        IF talvo.permissao_empresa(v_empresa) <> 1 THEN
            RAISE EXCEPTION 'ORA-20006: O usuário % não tem permissão para a empresa %.',
                  upper(session_user), v_empresa;
        END IF;
        v_empresas := ARRAY[v_empresa];
    ELSE
        SELECT coalesce(array_agg(e.codigo_empresa), '{}') INTO v_empresas
          FROM talvo_fis.empresa e WHERE talvo.permissao_empresa(e.codigo_empresa) = 1;
    END IF;

    SELECT * INTO v_fechado
      FROM talvo_fis.periodo_contabil p
     WHERE p.codigo_empresa = ANY (v_empresas) AND p.situacao = 'F'
       AND p.data_inicial < v_fim AND p.data_final + interval '1 day' > v_ini
     ORDER BY p.data_inicial, p.codigo_empresa
     LIMIT 1;
    IF FOUND THEN
        CALL talvo_fis.pkg_inconsistencia_contabil__registra_falha(v_ini, v_fim - interval '1 day', v_empresa);
        RAISE EXCEPTION 'ORA-20010: CTB_ONLINE - O período contábil % da empresa % está fechado desde % (%). O estoque de % a % não pode ser recalculado.',
              to_char(v_fechado.data_inicial, 'MM/YYYY'), v_fechado.codigo_empresa,
              to_char(v_fechado.data_fechamento, 'DD/MM/YYYY'), coalesce(v_fechado.usuario_fechamento, '?'),
              to_char(v_ini, 'DD/MM/YYYY'), to_char(v_fim - interval '1 day', 'DD/MM/YYYY');
    END IF;

    -- Two recalculations of the same company wait for each other instead of colliding.
    INSERT INTO talvo_pcp.recalculo_empresa (codigo_empresa)
    SELECT e FROM unnest(v_empresas) e ON CONFLICT DO NOTHING;
    PERFORM FROM talvo_pcp.recalculo_empresa r
     WHERE r.codigo_empresa = ANY (v_empresas) ORDER BY r.codigo_empresa FOR UPDATE;

    -- The monthly totals of the period's months are rebuilt from the movements too: the repair
    -- of any that talvo_mat.confere_totais_mes reports.
    SELECT array_agg(a.codigo_almoxarifado) INTO v_almoxarifados
      FROM talvo_mat.almoxarifado a WHERE a.codigo_empresa = ANY (v_empresas);
    IF v_almoxarifados IS NOT NULL THEN
        CALL talvo_mat.conta_corrente_estoque_mes__refaz(v_almoxarifados, v_ini, v_fim);
    END IF;

    DELETE FROM talvo_mat.saldo_estoque s
     WHERE s.codigo_empresa = ANY (v_empresas) AND s.data_saldo >= v_ini AND s.data_saldo < v_fim;

    INSERT INTO talvo_mat.saldo_estoque
           (codigo_empresa, codigo_almoxarifado, codigo_material, data_saldo,
            entradas_kg, entradas_un, saidas_kg, saidas_un, saldo_kg, saldo_un, custo_medio)
    SELECT d.codigo_empresa, d.codigo_almoxarifado, d.codigo_material, d.dia,
           d.entradas_kg, d.entradas_un, d.saidas_kg, d.saidas_un,
           d.saldo_kg, d.saldo_un,
           round(d.valor_entradas_acum / nullif(d.qtd_entradas_acum, 0), 6)
      FROM (
        SELECT g.*,
               sum(g.entradas_kg - g.saidas_kg) OVER w AS saldo_kg,
               sum(g.entradas_un - g.saidas_un) OVER w AS saldo_un,
               sum(g.valor_entradas) OVER w AS valor_entradas_acum,
               sum(g.entradas_kg) OVER w AS qtd_entradas_acum
          FROM (
            SELECT c.codigo_empresa, c.codigo_almoxarifado, c.codigo_material, c.data_saldo AS dia,
                   sum(CASE WHEN c.operacao = 'E' THEN c.quantidade ELSE 0 END) AS entradas_kg,
                   sum(CASE WHEN c.operacao = 'E' THEN c.quantidade2 ELSE 0 END) AS entradas_un,
                   sum(CASE WHEN c.operacao = 'S' THEN c.quantidade ELSE 0 END) AS saidas_kg,
                   sum(CASE WHEN c.operacao = 'S' THEN c.quantidade2 ELSE 0 END) AS saidas_un,
                   sum(CASE WHEN c.operacao = 'E' THEN c.valor_total ELSE 0 END) AS valor_entradas
              FROM talvo_mat.conta_corrente_estoque c
             WHERE c.codigo_empresa = ANY (v_empresas) AND c.data_saldo < v_fim
             GROUP BY c.codigo_empresa, c.codigo_almoxarifado, c.codigo_material, c.data_saldo
          ) g
        WINDOW w AS (PARTITION BY g.codigo_almoxarifado, g.codigo_material ORDER BY g.dia
                     ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW)
      ) d
     WHERE d.dia >= v_ini;
END
$$;

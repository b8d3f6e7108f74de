-- TALVO_PCP.PKG_CONSULTA_ESTOQUE: the product stock ledger ("conta corrente produto").
--
-- CARREGA_REGISTROS_CC_PRODUTOS prepares, in a temporary table of the calling session, the
-- movements of one warehouse (one material, or all with 0) in a period, each row carrying its
-- material's balances, the weighted average cost and the ledger's grand totals;
-- PPL_CONTA_CORRENTE_PRODUTO returns that table in ledger order. Another session never sees it.
--
-- Balances per material: opening = entries - exits before the first day; entries and exits of
-- the period; closing = opening + entries - exits. _UN sums QUANTIDADE2 (pieces/boxes), _KG sums
-- QUANTIDADE (the material's unit of measure).
-- CMP: weighted average cost of the material's entries in the warehouse, from its first
-- movement up to the last day of the period: value of the entries / their quantity (0 when
-- there is none). The same on every row of the material.
-- Grand totals: plain sums of VALOR_TOTAL, QUANTIDADE and QUANTIDADE2 over every row returned.

-- One row of the prepared ledger: the 41 columns the ledger screen reads, in its order.
CREATE TYPE talvo_pcp.linha_conta_corrente_produto AS (
    sequencial_material         numeric,
    data_saldo                  timestamp,
    quantidade                  numeric,
    quantidade2                 numeric,
    operacao                    varchar,
    codigo_material             numeric,
    valor_unitario              numeric,
    valor_total                 numeric,
    peso1                       numeric,
    peso2                       numeric,
    quantidade_digitada         numeric,
    codigo_unidade_medida       varchar,
    codigo_unidade_digitada     varchar,
    descricao_material          varchar,
    especie                     varchar,
    documento                   varchar,
    codigo_almoxarifado         numeric,
    codigo_empresa              numeric,
    descricao_tipo_movimentacao varchar,
    data_digitacao              timestamp,
    usuario                     varchar,
    nome_terminal               varchar,
    codigo_objeto_custo         numeric,
    descricao_objeto_custo      varchar,
    desc_historico              varchar,
    codigo_produto              numeric,
    descricao_produto           varchar,
    menor_data_saldo            timestamp,
    maior_data_saldo            timestamp,
    valor_total_geral           numeric,
    quantidade_geral            numeric,
    quantidade2_geral           numeric,
    cmp                         numeric,
    saldo_anterior_un           numeric,
    saldo_anterior_kg           numeric,
    entradas_un                 numeric,
    entradas_kg                 numeric,
    saidas_un                   numeric,
    saidas_kg                   numeric,
    saldo_atual_un              numeric,
    saldo_atual_kg              numeric
);

CREATE PROCEDURE talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(
    p_codigo_almoxarifado numeric,
    p_codigo_material     numeric,
    p_data_inicial        timestamp,
    p_data_final          timestamp)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
SET work_mem = '256MB'
SET plan_cache_mode = force_custom_plan
SET jit = off
AS $$
DECLARE
    v_ini        timestamp;
    v_fim        timestamp;   -- first instant after the last day
    v_empresa    numeric;
    v_valor      numeric;
    v_qtd        numeric;
    v_qtd2       numeric;
BEGIN
    IF p_codigo_almoxarifado IS NULL THEN
        RAISE EXCEPTION 'ORA-20001: Informe o almoxarifado para carregar o conta corrente do produto.';
    END IF;
    IF p_data_inicial IS NULL OR p_data_final IS NULL THEN
        RAISE EXCEPTION 'ORA-20002: Informe a data inicial e a data final do período.';
    END IF;
    v_ini := date_trunc('day', p_data_inicial);
    v_fim := date_trunc('day', p_data_final) + interval '1 day';
    IF v_ini >= v_fim THEN
        RAISE EXCEPTION 'ORA-20003: Período inválido: a data inicial (%) é posterior à data final (%).',
              to_char(p_data_inicial, 'DD/MM/YYYY'), to_char(p_data_final, 'DD/MM/YYYY');
    END IF;
    SELECT a.codigo_empresa INTO v_empresa
      FROM talvo_mat.almoxarifado a WHERE a.codigo_almoxarifado = p_codigo_almoxarifado;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'ORA-20004: Almoxarifado % não cadastrado.', p_codigo_almoxarifado;
    END IF;
    IF talvo.permissao_empresa(v_empresa) <> 1 THEN
        RAISE EXCEPTION 'ORA-20005: O usuário % não tem permissão para a empresa % do almoxarifado %.',
              upper(session_user), v_empresa, p_codigo_almoxarifado;
    END IF;

    -- A new load replaces the session's previous ledger.
    IF to_regclass('pg_temp.conta_corrente_produto') IS NOT NULL THEN
        DROP TABLE pg_temp.conta_corrente_produto;
    END IF;
    CREATE TEMPORARY TABLE conta_corrente_produto OF talvo_pcp.linha_conta_corrente_produto;

    -- Figures per material: period entries and exits, first and last balance date, opening
    -- balance, and the weighted average cost of the entries up to the last day.
    CREATE TEMPORARY TABLE conta_corrente_produto_material ON COMMIT DROP AS
    SELECT c.codigo_material,
           sum(CASE WHEN c.data_saldo >= v_ini AND c.operacao = 'E' THEN c.quantidade2 ELSE 0 END) AS entradas_un,
           sum(CASE WHEN c.data_saldo >= v_ini AND c.operacao = 'E' THEN c.quantidade ELSE 0 END) AS entradas_kg,
           sum(CASE WHEN c.data_saldo >= v_ini AND c.operacao = 'S' THEN c.quantidade2 ELSE 0 END) AS saidas_un,
           sum(CASE WHEN c.data_saldo >= v_ini AND c.operacao = 'S' THEN c.quantidade ELSE 0 END) AS saidas_kg,
           min(c.data_saldo) FILTER (WHERE c.data_saldo >= v_ini) AS menor_data_saldo,
           max(c.data_saldo) FILTER (WHERE c.data_saldo >= v_ini) AS maior_data_saldo,
           sum(CASE WHEN c.data_saldo < v_ini THEN CASE WHEN c.operacao = 'E' THEN c.quantidade2 ELSE -c.quantidade2 END
                    ELSE 0 END) AS saldo_anterior_un,
           sum(CASE WHEN c.data_saldo < v_ini THEN CASE WHEN c.operacao = 'E' THEN c.quantidade ELSE -c.quantidade END
                    ELSE 0 END) AS saldo_anterior_kg,
           coalesce(round(sum(c.valor_total) FILTER (WHERE c.operacao = 'E')
                          / nullif(sum(c.quantidade) FILTER (WHERE c.operacao = 'E'), 0), 6), 0) AS cmp,
           sum(c.valor_total) FILTER (WHERE c.data_saldo >= v_ini) AS valor_total,
           sum(c.quantidade) FILTER (WHERE c.data_saldo >= v_ini) AS quantidade,
           sum(c.quantidade2) FILTER (WHERE c.data_saldo >= v_ini) AS quantidade2
      FROM talvo_mat.conta_corrente_estoque c
     WHERE c.codigo_almoxarifado = p_codigo_almoxarifado
       AND (p_codigo_material = 0 OR c.codigo_material = p_codigo_material)
       AND c.data_saldo < v_fim
     GROUP BY c.codigo_material;

    SELECT coalesce(sum(t.valor_total), 0), coalesce(sum(t.quantidade), 0), coalesce(sum(t.quantidade2), 0)
      INTO v_valor, v_qtd, v_qtd2
      FROM pg_temp.conta_corrente_produto_material t;

    -- One pass over the period's movements; everything it joins is small.
    INSERT INTO pg_temp.conta_corrente_produto
    SELECT v.sequencial_material, v.data_saldo, v.quantidade, v.quantidade2, v.operacao,
           v.codigo_material, v.valor_unitario, v.valor_total, v.peso1, v.peso2,
           v.quantidade_digitada, m.codigo_unidade_medida, v.codigo_unidade_digitada,
           m.descricao, v.especie, v.documento, v.codigo_almoxarifado, v.codigo_empresa,
           t.descricao, v.data_digitacao, v.usuario, v.nome_terminal,
           v.codigo_objeto_custo, o.descricao, v.historico,
           p.codigo_produto, p.descricao,
           s.menor_data_saldo, s.maior_data_saldo,
           v_valor, v_qtd, v_qtd2,
           s.cmp,
           s.saldo_anterior_un, s.saldo_anterior_kg,
           s.entradas_un, s.entradas_kg, s.saidas_un, s.saidas_kg,
           s.saldo_anterior_un + s.entradas_un - s.saidas_un,
           s.saldo_anterior_kg + s.entradas_kg - s.saidas_kg
      FROM talvo_mat.conta_corrente_estoque v
      JOIN pg_temp.conta_corrente_produto_material s ON s.codigo_material = v.codigo_material
      JOIN talvo_mat.material m ON m.codigo_material = v.codigo_material
      LEFT JOIN talvo_mat.tipo_movimentacao t ON t.codigo_tipo_movimentacao = v.codigo_tipo_movimentacao
      LEFT JOIN talvo_mat.objeto_custo o ON o.codigo_objeto_custo = v.codigo_objeto_custo
      LEFT JOIN (SELECT DISTINCT ON (pr.codigo_material) pr.codigo_material, pr.codigo_produto, pr.descricao
                   FROM talvo_ven.produto pr
                  ORDER BY pr.codigo_material, pr.codigo_produto) p ON p.codigo_material = v.codigo_material
     WHERE v.codigo_almoxarifado = p_codigo_almoxarifado
       AND (p_codigo_material = 0 OR v.codigo_material = p_codigo_material)
       AND v.data_saldo >= v_ini AND v.data_saldo < v_fim;
    DROP TABLE pg_temp.conta_corrente_produto_material;

    -- Rows went in in the ledger table's physical order, which is the order the movements were
    -- written, so reading back by entry number through this index costs no sort.
    CREATE INDEX ON pg_temp.conta_corrente_produto (sequencial_material);
    ANALYZE pg_temp.conta_corrente_produto;
END
$$;

-- Twin for the access layer's float8 binds (see talvo.pkg_talvo__set_empresa).
CREATE PROCEDURE talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(
    p_codigo_almoxarifado double precision,
    p_codigo_material     double precision,
    p_data_inicial        timestamp,
    p_data_final          timestamp)
LANGUAGE sql
AS $$
    CALL talvo_pcp.pkg_consulta_estoque__carrega_registros_cc_produtos(
        p_codigo_almoxarifado::numeric, p_codigo_material::numeric, p_data_inicial, p_data_final)
$$;

CREATE FUNCTION talvo_pcp.pkg_consulta_estoque__ppl_conta_corrente_produto()
RETURNS SETOF talvo_pcp.linha_conta_corrente_produto
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    -- Nothing prepared yet in this session: an empty ledger.
    IF to_regclass('pg_temp.conta_corrente_produto') IS NULL THEN
        RETURN;
    END IF;
    RETURN QUERY SELECT l.* FROM pg_temp.conta_corrente_produto l ORDER BY l.sequencial_material;
END
$$;

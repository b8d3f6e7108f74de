-- Demo and benchmark data: plausible stock movements of one warehouse, generated in one
-- set-based statement. Deterministic (the same call gives the same rows).

-- Replaces the movements of warehouse p_almoxarifado by p_quantidade movements over the year
-- p_ano, in date order: first one opening inventory entry per item (on 1 January), then
-- production and purchase entries, sales, transfers, consumption and losses of the items the
-- warehouse stocks, a little more coming in than going out. Each opening entry is just large
-- enough that the item's stock never goes below zero during the year.
CREATE PROCEDURE talvo_mat.gera_movimentos(p_almoxarifado numeric, p_quantidade bigint, p_ano integer DEFAULT 2026)
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
SET work_mem = '256MB'
SET jit = off
AS $$
DECLARE
    v_empresa    numeric;
    v_materiais  numeric[];
    v_objeto_mat numeric[];   -- cost object of each item in this warehouse, when registered
    v_objetos    numeric[];
    v_n          integer;
    v_dias       integer := (make_date(p_ano + 1, 1, 1) - make_date(p_ano, 1, 1));
    v_fk         record;
    v_fks        text[] := '{}';
    v_defs       text[] := '{}';
BEGIN
    IF p_quantidade IS NULL OR p_quantidade < 0 THEN
        RAISE EXCEPTION 'ORA-20030: Quantidade de movimentos inválida: %.', p_quantidade;
    END IF;
    SELECT a.codigo_empresa INTO v_empresa
      FROM talvo_mat.almoxarifado a WHERE a.codigo_almoxarifado = p_almoxarifado;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'ORA-20004: Almoxarifado % não cadastrado.', p_almoxarifado;
    END IF;

    -- The warehouse's own items; else those of its company's warehouses; else every product's material.
    SELECT array_agg(am.codigo_material ORDER BY am.codigo_material),
           array_agg(am.codigo_objeto_custo ORDER BY am.codigo_material)
      INTO v_materiais, v_objeto_mat
      FROM talvo_mat.almoxarifado_material am WHERE am.codigo_almoxarifado = p_almoxarifado;
    IF v_materiais IS NULL THEN
        SELECT array_agg(DISTINCT am.codigo_material ORDER BY am.codigo_material) INTO v_materiais
          FROM talvo_mat.almoxarifado_material am
          JOIN talvo_mat.almoxarifado a ON a.codigo_almoxarifado = am.codigo_almoxarifado
         WHERE a.codigo_empresa = v_empresa;
    END IF;
    IF v_materiais IS NULL THEN
        SELECT array_agg(DISTINCT p.codigo_material ORDER BY p.codigo_material) INTO v_materiais
          FROM talvo_ven.produto p JOIN talvo_mat.material m ON m.codigo_material = p.codigo_material
         WHERE m.ativo = 1;
    END IF;
    IF v_materiais IS NULL THEN
        RAISE EXCEPTION 'ORA-20031: Não há materiais para gerar movimentos no almoxarifado %.', p_almoxarifado;
    END IF;
    v_n := array_length(v_materiais, 1);
    SELECT array_agg(o.codigo_objeto_custo ORDER BY o.codigo_objeto_custo) INTO v_objetos
      FROM talvo_mat.objeto_custo o WHERE o.codigo_empresa = v_empresa;

    -- A bulk replacement: the row versions come from the column's default, the replaced
    -- movements are not logged one by one, and the warehouse's monthly totals are rebuilt once at
    -- the end rather than kept row by row. Without the log no load of this warehouse could tell
    -- what it lost, so its loads go: a ledger still open on one reports the change and is loaded
    -- again.
    DELETE FROM talvo_pcp.conta_corrente_produto_material m
     WHERE (m.chave_sessao, m.carga) IN (SELECT s.chave_sessao, s.carga FROM talvo_pcp.conta_corrente_produto_selecao s
                                          WHERE s.codigo_almoxarifado = p_almoxarifado);
    DELETE FROM talvo_pcp.conta_corrente_produto_selecao s WHERE s.codigo_almoxarifado = p_almoxarifado;
    ALTER TABLE talvo_mat.conta_corrente_estoque DISABLE TRIGGER conta_corrente_estoque_versao;
    ALTER TABLE talvo_mat.conta_corrente_estoque DISABLE TRIGGER conta_corrente_estoque_substituidas_del;
    ALTER TABLE talvo_mat.conta_corrente_estoque DISABLE TRIGGER conta_corrente_estoque_mes_ins;
    ALTER TABLE talvo_mat.conta_corrente_estoque DISABLE TRIGGER conta_corrente_estoque_mes_del;
    DELETE FROM talvo_mat.conta_corrente_estoque c WHERE c.codigo_almoxarifado = p_almoxarifado;

    -- Bulk load: the foreign keys are checked once for the whole table afterwards instead of
    -- row by row (most of the insert's time otherwise). Their definitions come from the catalog.
    FOR v_fk IN SELECT c.conname, pg_get_constraintdef(c.oid) AS def
                  FROM pg_catalog.pg_constraint c
                 WHERE c.conrelid = 'talvo_mat.conta_corrente_estoque'::regclass AND c.contype = 'f'
                 ORDER BY c.conname
    LOOP
        EXECUTE format('ALTER TABLE talvo_mat.conta_corrente_estoque DROP CONSTRAINT %I', v_fk.conname);
        v_fks := v_fks || v_fk.conname::text;
        v_defs := v_defs || v_fk.def;
    END LOOP;

    INSERT INTO talvo_mat.conta_corrente_estoque
           (codigo_almoxarifado, codigo_material, codigo_objeto_custo, data_saldo, valor_unitario,
            valor_total, especie, documento, operacao, codigo_tipo_movimentacao, quantidade_digitada,
            codigo_unidade_digitada, quantidade, quantidade2, peso1, peso2, historico, usuario,
            nome_terminal, data_digitacao, codigo_empresa, origem)
    WITH sorteio AS (
        -- Movements after the opening entries; hashes of the row number give the variety.
        SELECT g,
               (1 + abs(hashint8(g)) % v_n)::int AS i,
               make_date(p_ano, 1, 1) + ((g - 1) * v_dias / p_quantidade)::int AS dia,
               CASE WHEN abs(hashint8(g * 7 + 1)) % 100 < 54 THEN 'E' ELSE 'S' END AS op,
               (abs(hashint8(g * 5 + 3)) % 8)::int AS tipo_sorteado,
               abs(hashint8(g * 3 + 2)) AS tamanho
          FROM generate_series(v_n + 1::bigint, p_quantidade) g
    ),
    movimento AS (
        SELECT s.g, s.i, s.dia, s.op,
               CASE WHEN s.op = 'E' THEN (ARRAY[1, 1, 1, 2, 3, 1, 4, 5])[1 + s.tipo_sorteado]
                    ELSE (ARRAY[10, 10, 10, 11, 12, 10, 13, 14])[1 + s.tipo_sorteado] END AS tipo,
               q.qtd, q.qtd2, q.kg,
               sum(CASE s.op WHEN 'E' THEN q.qtd ELSE -q.qtd END) OVER w AS saldo,
               sum(CASE s.op WHEN 'E' THEN q.qtd2 ELSE -q.qtd2 END) OVER w AS saldo2
          FROM sorteio s
          JOIN talvo_mat.material m ON m.codigo_material = v_materiais[s.i]
          -- kilograms, or whole pieces/boxes
          CROSS JOIN LATERAL (
            SELECT CASE WHEN m.codigo_unidade_medida = 'KG' THEN round(5 + (s.tamanho % 4000) / 10.0, 3)
                        ELSE 1 + s.tamanho % 60 END AS base) b
          CROSS JOIN LATERAL (
            SELECT b.base AS qtd,
                   -- pieces of a weighed item; bulk items (no average weight) have none
                   CASE WHEN m.codigo_unidade_medida <> 'KG' THEN b.base
                        ELSE coalesce(ceil(b.base / nullif(m.peso_medio_unidade, 0)), 0) END AS qtd2,
                   CASE WHEN m.codigo_unidade_medida = 'KG' THEN b.base
                        ELSE b.base * coalesce(m.peso_medio_unidade, 1) END AS kg) q
        WINDOW w AS (PARTITION BY s.i ORDER BY s.g)
    ),
    abertura AS (
        -- One opening entry per item: the deepest shortfall of the year plus a working stock.
        SELECT x.i::bigint AS g, x.i, make_date(p_ano, 1, 1) AS dia, 'E' AS op, 5 AS tipo,
               greatest(-coalesce(min(v.saldo), 0), 0) + CASE WHEN m.codigo_unidade_medida = 'KG' THEN 500 ELSE 50 END AS qtd,
               greatest(-coalesce(min(v.saldo2), 0), 0)
                   + CASE WHEN m.codigo_unidade_medida <> 'KG' THEN 50
                          ELSE coalesce(ceil(500 / nullif(m.peso_medio_unidade, 0)), 0) END AS qtd2,
               m.codigo_unidade_medida, m.peso_medio_unidade
          FROM generate_series(1, least(v_n, p_quantidade)::int) x(i)
          JOIN talvo_mat.material m ON m.codigo_material = v_materiais[x.i]
          LEFT JOIN movimento v ON v.i = x.i
         GROUP BY x.i, m.codigo_unidade_medida, m.peso_medio_unidade
    ),
    todos AS (
        SELECT g, i, dia, op, tipo, qtd, qtd2, kg FROM movimento
        UNION ALL
        SELECT g, i, dia, op, tipo, qtd, qtd2,
               CASE WHEN codigo_unidade_medida = 'KG' THEN qtd ELSE qtd * coalesce(peso_medio_unidade, 1) END
          FROM abertura
    )
    SELECT p_almoxarifado, m.codigo_material,
           coalesce(v_objeto_mat[x.i],
                    CASE WHEN v_objetos IS NOT NULL THEN v_objetos[1 + (x.g % array_length(v_objetos, 1))] END),
           x.dia, x.vu, round(x.qtd * x.vu, 2),
           CASE x.tipo WHEN 1 THEN 'OP' WHEN 2 THEN 'TRF' WHEN 3 THEN 'NF' WHEN 4 THEN 'NFD' WHEN 5 THEN 'INV'
                       WHEN 10 THEN 'NF' WHEN 11 THEN 'TRF' WHEN 12 THEN 'REQ' WHEN 13 THEN 'PER' ELSE 'INV' END,
           lpad((100000 + (x.g * 7919) % 900000)::text, 6, '0'),
           x.op, x.tipo, x.qtd, m.codigo_unidade_medida, x.qtd, x.qtd2,
           round(x.kg * 1.015, 5), round(x.kg, 5),
           CASE WHEN x.g <= v_n THEN 'Saldo de abertura do exercício conforme inventário físico.'
                WHEN x.g % 97 = 0 THEN 'Conferência da câmara: diferença de pesagem ajustada pelo encarregado.'
                WHEN x.g % 89 = 0 THEN 'Lote com temperatura acima de 4 °C no recebimento; liberado pela qualidade.' END,
           (ARRAY['JSILVA', 'MSOUZA', 'APEREIRA', 'RCOSTA', 'EXPEDICAO'])[1 + x.g % 5],
           (ARRAY['CAMARA01', 'CAMARA02', 'EXPED01', 'PCP03'])[1 + x.g % 4],
           x.dia + make_interval(hours => 6 + (x.g % 12)::int, mins => (x.g % 60)::int),
           v_empresa, 'GERADOR'
      FROM (
        SELECT t.*,
               -- entries vary around the reference cost; exits go out at it
               round(coalesce(mt.preco_referencia, 10)
                     * CASE WHEN t.op = 'E' AND t.g > v_n THEN 0.92 + (abs(hashint8(t.g * 11 + 4)) % 17) / 100.0
                            ELSE 1 END, 6) AS vu
          FROM todos t
          JOIN talvo_mat.material mt ON mt.codigo_material = v_materiais[t.i]
      ) x
      JOIN talvo_mat.material m ON m.codigo_material = v_materiais[x.i]
     ORDER BY x.g;

    ALTER TABLE talvo_mat.conta_corrente_estoque ENABLE TRIGGER conta_corrente_estoque_versao;
    ALTER TABLE talvo_mat.conta_corrente_estoque ENABLE TRIGGER conta_corrente_estoque_substituidas_del;
    ALTER TABLE talvo_mat.conta_corrente_estoque ENABLE TRIGGER conta_corrente_estoque_mes_ins;
    ALTER TABLE talvo_mat.conta_corrente_estoque ENABLE TRIGGER conta_corrente_estoque_mes_del;
    CALL talvo_mat.conta_corrente_estoque_mes__refaz(ARRAY[p_almoxarifado], NULL, NULL);

    FOR i IN 1..coalesce(array_length(v_fks, 1), 0) LOOP
        EXECUTE format('ALTER TABLE talvo_mat.conta_corrente_estoque ADD CONSTRAINT %I %s', v_fks[i], v_defs[i]);
    END LOOP;
    ANALYZE talvo_mat.conta_corrente_estoque;
END
$$;
